# Shared-memory channel and the record reader.
list(APPEND TW_CAPTURE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/QVNSharedMem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/HttpReader.cpp
)
