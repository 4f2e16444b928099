# Transaction record and HTTP helpers: serialise/load throughput, memory per item, helper speed.
find_package(benchmark REQUIRED)
add_executable(bench_model bench_model.cpp)
target_link_libraries(bench_model PRIVATE tw_har_items benchmark::benchmark)
target_compile_definitions(bench_model PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
