# The main frame: construction, layout, themes, tray, capture events, shut-down.
list(APPEND TW_SHELL_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrame.h
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/FrameCommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameCreate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameLayout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameTheme.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/SystemTray.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameTray.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameCapture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameCommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameItemCommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameDiagrams.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/ChartGallery.h
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/ChartGallery.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameSession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/FrameCapture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame/MainFrameDestroy.cpp)
