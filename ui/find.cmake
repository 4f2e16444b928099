# Finding transactions and text: the grids' Find in List and Advanced Search dialogs with the
# frame's search commands, and the text view's Find dialog.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/find/ItemSearch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/find/FindGridDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/find/FindTextDlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/find/FindCommands.cpp)
