# Timing block, transaction record, session archive and HTTP helpers.
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TransactionTimes.cpp)
