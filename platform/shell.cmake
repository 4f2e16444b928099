# Shell folders: list(APPEND TW_PLATFORM_SOURCES ...)
