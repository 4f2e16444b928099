# Finding transactions and text: the search itself, the grids' find dialogs and quick filter,
# and the text view's Find dialog, on the offscreen platform with the shared captures.
tw_add_test(test_find
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/grid_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_find_text.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_find_grid.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_find_view.cpp
  LIBS twui twreplay tw_har_items Qt6::Test
  GUI)
target_compile_definitions(test_find PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# Pictures of the searches over live traffic, for a person to look at; run once as a smoke test.
add_executable(test_find_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/find_screenshot.cpp)
target_link_libraries(test_find_screenshot PRIVATE twshell Qt6::Test)
tw_add_screenshot_test(test_find_screenshot ENGINE
  OUTPUTS find.png ARGS find.png 2 advanced html)
