# list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/...) for this concern.
