# The views of a transaction: the syntax-highlighting text view on QScintilla. QScintilla for
# Qt 6 ships no CMake package, so its library and headers are found directly.
find_library(TW_QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
find_path(TW_QSCINTILLA_INCLUDE_DIR Qsci/qsciscintillabase.h
  PATH_SUFFIXES x86_64-linux-gnu/qt6 qt6 REQUIRED)
list(APPEND TW_UI_LIBS ${TW_QSCINTILLA_LIBRARY})
list(APPEND TW_UI_INCLUDE_DIRS ${TW_QSCINTILLA_INCLUDE_DIR})
# Bodies are re-indented (and later shown as trees) with the same parsers the data model uses.
find_package(jsoncpp CONFIG REQUIRED)
list(APPEND TW_UI_LIBS JsonCpp::JsonCpp tinyxml)
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/views/SyntaxKind.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/SyntaxKind.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ScintillaCtrl.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ScintillaCtrl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ScintillaAccessible.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ScintillaAccessible.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/SyntaxEditor.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/SyntaxEditor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ContentViews.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ContentViews.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ImageViewer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/ImageViewer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/views/XmlJsonViewer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/views/XmlJsonViewer.cpp)
