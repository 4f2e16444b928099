# Shared-memory channel and record reader; the end-to-end case runs the replay engine.
tw_add_test(test_capture_channel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_channel.cpp LIBS twengine)
tw_add_test(test_capture_http_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_http_reader.cpp
  LIBS twengine twreplay)
target_compile_definitions(test_capture_http_reader PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data"
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>")
add_dependencies(test_capture_http_reader tw_replay)
