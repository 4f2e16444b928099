# The capture path's item store, through fake views and timers (no widgets).
tw_add_test(test_capture_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_capture_store.cpp
  LIBS twstore)
