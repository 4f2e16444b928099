# Where each feature meets the frame: the catalogue of docking panes by id, the rule panes'
# registration, the report view in the Reports tab and the Reports ribbon commands.
list(APPEND TW_SHELL_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/features/PaneCatalog.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/PaneCatalog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/RulePanes.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/RulePanes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/ReportView.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/ReportView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/features/ReportRibbon.h
  ${CMAKE_CURRENT_SOURCE_DIR}/features/ReportRibbon.cpp)
