# The report: its choices and window, and its outputs against golden files, on the offscreen
# platform.
tw_add_test(test_report
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/report_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_report_choices.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_report_output.cpp
  LIBS twreport twreplay
  GUI)
target_compile_definitions(test_report PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_REPORT_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/report")
# A picture of the Reports tab with real traffic, for a person to look at (not run by ctest).
add_executable(report_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/report_screenshot.cpp)
target_link_libraries(report_screenshot PRIVATE twreport)
