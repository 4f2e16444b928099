# The report: its choices and window, and its outputs against golden files, on the offscreen
# platform.
tw_add_test(test_report
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/report_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_report_choices.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_report_output.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_ribbon_commands.cpp
  LIBS twshell twreplay Qt6::Test
  GUI)
target_compile_definitions(test_report PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_REPORT_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/report")
# A picture of the Reports tab with real traffic, for a person to look at; run once as a smoke
# test.
add_executable(report_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/report_screenshot.cpp)
target_link_libraries(report_screenshot PRIVATE twshell)
tw_add_screenshot_test(report_screenshot ENGINE OUTPUTS report.png ARGS report.png 2)
# Pictures of the Diagrams and Reports ribbon tabs driven as a user drives them; run once as a
# smoke test.
add_executable(ribbon_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/ribbon_screenshot.cpp)
target_link_libraries(ribbon_screenshot PRIVATE twshell Qt6::Test)
tw_add_screenshot_test(ribbon_screenshot ENGINE OUTPUTS ribbon.png ARGS ribbon.png diagrams 2)
