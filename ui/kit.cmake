# list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/...) for this concern.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/ribboncommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/ribbonicons.cpp
  ${CMAKE_SOURCE_DIR}/res/icons/icons.qrc
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/ribbonbar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/ribbonbackstage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/messagebar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/dockpane.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/elidedlabel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/wholetabs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/ipaddressedit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit/theme.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/reportcells.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/reportmodel.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/reportsort.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/reportcontrol.cpp)
# The report view inserts rows into QTreeView's own row list, and the model keeps persistent
# indexes that a batch cannot move out of Qt's list of them (Qt's private headers).
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/reportviewrows.cpp)
list(APPEND TW_UI_LIBS Qt6::WidgetsPrivate)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/propertygrid.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/slicedtask.cpp)
list(APPEND TW_UI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit/workerprogress.cpp)
