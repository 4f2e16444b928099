# The views of a transaction: the syntax-highlighting text view on the offscreen platform, with
# real content types and bodies from the shared captures.
tw_add_test(test_syntax_editor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_syntax_editor.cpp
  LIBS twui tw_har_items Qt6::Test GUI)
target_compile_definitions(test_syntax_editor PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# A picture of the text view with real bodies of every kind, for a person to look at; run once as
# a smoke test.
add_executable(test_syntax_editor_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/syntax_editor_screenshot.cpp)
target_link_libraries(test_syntax_editor_screenshot PRIVATE twui tw_har_items)
target_compile_definitions(test_syntax_editor_screenshot PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
tw_add_screenshot_test(test_syntax_editor_screenshot OUTPUTS editor.png ARGS editor.png)
