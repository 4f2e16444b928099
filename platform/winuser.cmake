# Windows and message queues: list(APPEND TW_PLATFORM_SOURCES ...)
