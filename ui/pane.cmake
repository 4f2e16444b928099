# The pane framework: the interface the frame talks to, the dialog host, the dialog bases, the
# rule list base and the rule-pattern builders.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBase.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneToolsBase.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBaseDlg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBaseDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBaseGridDlg.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneBaseGridDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/RulePatterns.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/RulePatterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneHttpView.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneHttpView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneHttpViewFill.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneSummary.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pane/PaneSummary.cpp)
# The Summary pane reads EXIF blocks of pictures.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TW_LIBEXIF REQUIRED IMPORTED_TARGET libexif)
list(APPEND TW_UI_LIBS PkgConfig::TW_LIBEXIF)
