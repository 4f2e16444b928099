# list(APPEND TW_CAPTURE_SOURCES ...) for this concern.
