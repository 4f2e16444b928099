# The text view with 20 MB text and binary bodies against a bare copy into the component.
add_executable(bench_syntax_editor ${CMAKE_CURRENT_SOURCE_DIR}/bench_syntax_editor.cpp)
target_link_libraries(bench_syntax_editor PRIVATE twui tw_har_items benchmark::benchmark)
target_compile_definitions(bench_syntax_editor PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# The details panes walking every captured transaction (selected tab only against every tab) and
# the header grid's batched fill against a view reset per row.
add_executable(bench_details_panes ${CMAKE_CURRENT_SOURCE_DIR}/bench_details_panes.cpp)
target_link_libraries(bench_details_panes PRIVATE twui tw_har_items benchmark::benchmark)
target_compile_definitions(bench_details_panes PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
