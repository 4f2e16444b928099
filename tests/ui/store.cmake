# The capture path's item store, through fake views and timers (no widgets); the replay tools give
# it real captures as a log folder and as channel records.
tw_add_test(test_capture_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_capture_store.cpp
  LIBS twstore twreplay)
target_compile_definitions(test_capture_store PRIVATE
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
tw_add_test(test_store_ids SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_store_ids.cpp LIBS twstore)
