# The capture path's item store: no Qt, so its tests need no widgets.
add_library(twstore STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/capture/UrlSplitter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/capture/CaptureStore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/capture/ImportEvents.cpp
)
target_include_directories(twstore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/capture)
target_link_libraries(twstore PUBLIC twcapture)
list(APPEND TW_UI_LIBS twstore)
