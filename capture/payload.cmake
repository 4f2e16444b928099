# Record kinds and the payload buffer in which records are built and parsed.
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PayloadBuffer.cpp)
