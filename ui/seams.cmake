# What features ask of the main frame, without including it: the slots its commands call, the
# windows it hosts and the transaction the user is on. The program fills and implements them.
list(APPEND TW_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/seams/FrameSeams.h
  ${CMAKE_CURRENT_SOURCE_DIR}/seams/FrameViews.h
  ${CMAKE_CURRENT_SOURCE_DIR}/seams/FocusedItem.h)
