# The capture path: the replay engine into the main frame's store and grids (offscreen).
add_executable(bench_capture ${CMAKE_CURRENT_SOURCE_DIR}/bench_capture.cpp)
target_link_libraries(bench_capture PRIVATE twshell)
target_compile_definitions(bench_capture PRIVATE TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
add_dependencies(bench_capture tw_replay)
