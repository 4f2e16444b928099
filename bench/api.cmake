# Automation-server event delivery: the replay engine feeding TracewellApi's events to a C++
# sink, beside the same traffic through a bare HttpReader, so that the two read as a ratio.
add_executable(bench_api ${CMAKE_CURRENT_SOURCE_DIR}/bench_api.cpp)
target_link_libraries(bench_api PRIVATE twcapture TracewellApiHeaders benchmark::benchmark
  Threads::Threads)
target_compile_definitions(bench_api PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_REGTOOL_PATH="$<TARGET_FILE:tw_regtool>"
  TW_API_SERVER_PATH="$<TARGET_FILE:TracewellApi>")
add_dependencies(bench_api tw_replay tw_regtool TracewellApi)
