# Channel throughput: the replay engine feeding an in-process HttpReader, beside the event
# ping-pong round trip, so that the two read as a ratio from one run.
add_executable(bench_channel ${CMAKE_CURRENT_SOURCE_DIR}/bench_channel.cpp)
target_link_libraries(bench_channel PRIVATE twcapture twplatform benchmark::benchmark
  Threads::Threads)
target_compile_definitions(bench_channel PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  PINGPONG_PARTNER_PATH="$<TARGET_FILE:pingpong_partner>")
add_dependencies(bench_channel tw_replay pingpong_partner)
