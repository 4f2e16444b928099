# The chart statistics alone (no QApplication), over hand-made items and the real captures.
tw_add_test(test_chart_stats
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_chart_stats.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_chart_filters.cpp
  LIBS twchartstats tw_har_items)
target_compile_definitions(test_chart_stats PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
# A picture of the Diagrams tab over live traffic, for a person to look at; run once as a smoke
# test.
add_executable(charts_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/charts_screenshot.cpp)
target_link_libraries(charts_screenshot PRIVATE twshell Qt6::Test)
tw_add_screenshot_test(charts_screenshot ENGINE
  OUTPUTS charts.png ARGS charts.png 1 2)
# The Diagrams window on the offscreen platform.
tw_add_test(test_charts_dlg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_charts_dlg.cpp
  LIBS twcharts Qt6::Test GUI)
# Pictures of the chart panes and the Traffic Meter over live traffic, for a person to look at;
# run once as a smoke test.
add_executable(chart_panes_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/chart_panes_screenshot.cpp)
target_link_libraries(chart_panes_screenshot PRIVATE twshell)
tw_add_screenshot_test(chart_panes_screenshot ENGINE
  OUTPUTS panes-1006.png panes-1007.png panes-1008.png panes-1009.png panes-1010.png
    panes-1006-one.png
  ARGS panes 2 10)
# The chart panes and the Traffic Meter's samples.
tw_add_test(test_chart_panes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_chart_panes.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_traffic_meter.cpp
  LIBS twchartpanes Qt6::Test GUI)
