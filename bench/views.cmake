# The text view with 20 MB text and binary bodies against a bare copy into the component.
add_executable(bench_syntax_editor ${CMAKE_CURRENT_SOURCE_DIR}/bench_syntax_editor.cpp)
target_link_libraries(bench_syntax_editor PRIVATE twui tw_har_items benchmark::benchmark)
target_compile_definitions(bench_syntax_editor PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
