# The pane framework: the dialog host, the dialog bases, the rule list against the replay engine,
# the frame's lazy pane windows and selection push; and the rule-pattern builders.
tw_add_test(test_pane_framework SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_pane_framework.cpp
  LIBS twshell Qt6::Test GUI)
target_compile_definitions(test_pane_framework PRIVATE TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>")
target_include_directories(test_pane_framework PRIVATE ${CMAKE_SOURCE_DIR}/shell/frame)
add_dependencies(test_pane_framework tw_replay)
tw_add_test(test_pane_patterns SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_pane_patterns.cpp
  LIBS twui tw_har_items)
target_compile_definitions(test_pane_patterns PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# A picture of a rule pane's list, for a person to look at; run once as a smoke test.
add_executable(test_pane_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/pane_screenshot.cpp)
target_link_libraries(test_pane_screenshot PRIVATE twui)
tw_add_screenshot_test(test_pane_screenshot OUTPUTS pane.png ARGS pane.png)
