add_executable(pingpong_partner ${CMAKE_CURRENT_SOURCE_DIR}/pingpong_partner.cpp)
target_link_libraries(pingpong_partner PRIVATE twplatform Threads::Threads)

add_executable(bench_pingpong ${CMAKE_CURRENT_SOURCE_DIR}/bench_pingpong.cpp)
target_link_libraries(bench_pingpong PRIVATE twplatform benchmark::benchmark Threads::Threads)
target_compile_definitions(bench_pingpong PRIVATE
  PINGPONG_PARTNER_PATH="$<TARGET_FILE:pingpong_partner>")
add_dependencies(bench_pingpong pingpong_partner)
