# The item store's own memory per transaction and its cost per record, without views.
add_executable(bench_store ${CMAKE_CURRENT_SOURCE_DIR}/bench_store.cpp)
target_link_libraries(bench_store PRIVATE twstore twreplay benchmark::benchmark)
