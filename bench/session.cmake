# Session files of real captures: save and restore against raw writes and reads, memory held after
# a restore against the live capture path.
add_executable(bench_session ${CMAKE_CURRENT_SOURCE_DIR}/bench_session.cpp)
target_link_libraries(bench_session PRIVATE twstore twreplay benchmark::benchmark)
target_compile_definitions(bench_session PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
