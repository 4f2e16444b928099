# The Request and Response details panes and the property grid, on the offscreen platform with
# real transactions from the shared captures; one test drives them inside the main frame.
tw_add_test(test_details_panes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_details_panes.cpp
  LIBS twshell tw_har_items Qt6::Test GUI)
target_compile_definitions(test_details_panes PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
target_include_directories(test_details_panes PRIVATE ${CMAKE_SOURCE_DIR}/shell/frame)

# The image view over the small fixtures of tests/data/images and the captures' image bodies.
tw_add_test(test_image_view SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_image_view.cpp
  LIBS twui tw_har_items Qt6::Test GUI)
target_compile_definitions(test_image_view PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")

# The XML and JSON tree view over small bodies and the captures' XML and JSON bodies.
tw_add_test(test_xml_json_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_xml_json_tree.cpp
  LIBS twui tw_har_items Qt6::Test GUI)
target_compile_definitions(test_xml_json_tree PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")

# The Summary pane over a real transaction, the image fixtures and a selection's totals.
tw_add_test(test_summary_pane SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_summary_pane.cpp
  LIBS twui tw_har_items Qt6::Test GUI)
target_compile_definitions(test_summary_pane PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
