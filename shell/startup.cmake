# Start-up: the application object and the main window it makes.
list(APPEND TW_SHELL_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/MainWindowSeam.h
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/MainWindowSeam.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/TracewellProApp.h
  ${CMAKE_CURRENT_SOURCE_DIR}/startup/TracewellProApp.cpp)
