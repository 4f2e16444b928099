# tests of windows and message queues
tw_add_test(test_winuser
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/test_winuser_windows.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_winuser_messages.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_winuser_threads.cpp
  LIBS twplatform)
