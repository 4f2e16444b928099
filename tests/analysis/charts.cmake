# The chart statistics alone (no QApplication), over hand-made items and the real captures.
tw_add_test(test_chart_stats
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_chart_stats.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_chart_filters.cpp
  LIBS twchartstats tw_har_items)
target_compile_definitions(test_chart_stats PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
