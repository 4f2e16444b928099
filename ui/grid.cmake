# list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/...) for this concern.
# The request grids: the shared grid base, the flat "Stream" grid and the "Structure" URL tree.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/GridIcons.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/GridQuickFilter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/RowHighlighting.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/GridControl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/GridStream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid/GridStructure.cpp)
