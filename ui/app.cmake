# Shared UI utilities, the Help page and the small dialogs.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/app/UiSeams.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/StringTable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/MessageBoxDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/SearchText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/Tokenizer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/ShellUtils.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/ProductInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/RootCertificate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/DialogFontScaler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/AboutDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/SettingsFiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/BackstagePageHelp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/BookmarkDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/Explorer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/TerminationSignals.cpp)
