# Timing block, transaction record, session archive and HTTP helpers.
tw_add_test(test_capture_times SOURCES test_times.cpp LIBS twcapture)
tw_add_test(test_capture_archive SOURCES test_archive.cpp LIBS twcapture)
tw_add_test(test_capture_helpers SOURCES test_helpers.cpp test_helpers_content.cpp LIBS twcapture)

find_package(jsoncpp CONFIG REQUIRED)
# The capture path's URL splitter is compiled in from its source: the library that holds it is
# built only with the Qt parts, and these items must be split exactly as the store splits them.
add_library(tw_har_items STATIC test_item_har_source.cpp
  ${CMAKE_SOURCE_DIR}/ui/capture/UrlSplitter.cpp)
target_link_libraries(tw_har_items PUBLIC twcapture JsonCpp::JsonCpp)
target_include_directories(tw_har_items PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  PRIVATE ${CMAKE_SOURCE_DIR}/ui/capture)

tw_add_test(test_capture_item SOURCES test_item.cpp test_item_string.cpp test_item_har.cpp
  test_packet_blocks.cpp
  LIBS tw_har_items)
target_compile_definitions(test_capture_item PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_MODEL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data/model")

# Session files and the log-folder importer.
tw_add_test(test_capture_session SOURCES test_session_file.cpp test_log_importer.cpp
  LIBS tw_har_items)
target_compile_definitions(test_capture_session PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
