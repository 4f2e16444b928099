# tw_add_test(... GUI) for this concern.
# The request grids and the report control under them, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
tw_add_test(test_grid
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/grid_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_cells.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_stream.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_structure.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_report.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_grid_har.cpp
  LIBS twui twreplay Qt6::Test
  GUI)
target_compile_definitions(test_grid PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# The report's sort order on its own, against a plain stable sort of the same keys.
tw_add_test(test_report_sort
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_report_sort.cpp
  LIBS twui)
# The block list that keeps a parent's children and rows, against a plain vector.
tw_add_test(test_report_blocklist
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_report_blocklist.cpp
  LIBS twui)
