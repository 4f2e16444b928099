# The Diagrams charts: aggregation of a million transactions against a bare loop over the same
# fields; the Diagrams tab redrawing under 20,000 transactions a second (offscreen).
add_executable(bench_chart_stats ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_stats.cpp)
target_link_libraries(bench_chart_stats PRIVATE twchartstats tw_har_items benchmark::benchmark)
target_compile_definitions(bench_chart_stats PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
add_executable(bench_chart_redraw ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_redraw.cpp)
target_link_libraries(bench_chart_redraw PRIVATE twcharts tw_har_items)
target_compile_definitions(bench_chart_redraw PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# The five chart panes over 100,000 transactions against a bare loop over them; the Traffic Meter
# on show while the replay engine sends 20,000 transactions a second (offscreen).
add_executable(bench_chart_panes ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_panes.cpp)
target_link_libraries(bench_chart_panes PRIVATE twshell tw_har_items)
target_compile_definitions(bench_chart_panes PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>")
add_dependencies(bench_chart_panes tw_replay)
# Everyday work with 100,000 real-capture transactions in the main window: every row selected and
# each pane shown, idle processor time, memory after Clear, repaint gaps of the long writes.
add_executable(bench_everyday ${CMAKE_CURRENT_SOURCE_DIR}/bench_everyday.cpp)
target_link_libraries(bench_everyday PRIVATE twshell twreplay)
target_compile_definitions(bench_everyday PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
