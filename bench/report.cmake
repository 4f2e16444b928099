# The report of 100,000 transactions as HTML, TSV and workbook against one fwrite of its bytes.
add_executable(bench_report ${CMAKE_CURRENT_SOURCE_DIR}/bench_report.cpp)
target_link_libraries(bench_report PRIVATE twreport twreplay benchmark::benchmark)
target_compile_definitions(bench_report PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
