# The request grid at a million rows: insertion in capture-path batches against a bare loop that
# builds the same cell texts, then sort, grouping and scroll, on the offscreen platform.
add_executable(bench_grid ${CMAKE_CURRENT_SOURCE_DIR}/bench_grid.cpp)
target_link_libraries(bench_grid PRIVATE twui benchmark::benchmark)
target_compile_definitions(bench_grid PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# Recolouring a million rows after an edit of the highlighting rules, against a bare loop over the
# same rows.
add_executable(bench_highlight ${CMAKE_CURRENT_SOURCE_DIR}/bench_highlight.cpp)
target_link_libraries(bench_highlight PRIVATE twui benchmark::benchmark)
