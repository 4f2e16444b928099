# The grid exports of 100,000 real-capture transactions against one fwrite of the bytes written.
add_executable(bench_export ${CMAKE_CURRENT_SOURCE_DIR}/bench_export.cpp)
target_link_libraries(bench_export PRIVATE twgridexportui tw_har_items benchmark::benchmark)
target_compile_definitions(bench_export PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
