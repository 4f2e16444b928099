# The grid exports: the commands, the progress window and the workbook copy of a grid on the
# offscreen platform.
tw_add_test(test_grid_export_ui
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/report_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_export_ui.cpp
  LIBS twgridexportui twreport twreplay tw_har_items
  GUI)
target_compile_definitions(test_grid_export_ui PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_REPORT_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/report")
tw_add_test(test_grid_workbook
  SOURCES
    ${CMAKE_SOURCE_DIR}/tests/ui/grid_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_workbook.cpp
  LIBS twgridexportui twreplay Qt6::Test
  GUI)
target_include_directories(test_grid_workbook PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_compile_definitions(test_grid_workbook PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
