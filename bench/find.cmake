# The quick filter over a million rows against a bare scan of the same cell texts, and Advanced
# Search over 1 GB of bodies against memmem, with the longest wait of the event loop.
add_executable(bench_find ${CMAKE_CURRENT_SOURCE_DIR}/bench_find.cpp)
target_link_libraries(bench_find PRIVATE twui tw_har_items benchmark::benchmark)
target_compile_definitions(bench_find PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
