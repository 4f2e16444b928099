# Windows and message queues: list(APPEND TW_PLATFORM_SOURCES ...)
list(APPEND TW_PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/winuser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/winuser_messages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/winuser_state.cpp
)
