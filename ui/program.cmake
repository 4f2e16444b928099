# The TracewellUI executable: main() over the twui library.
add_executable(TracewellUI ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
# The views and exports of analysis/ and the rule panes of rules/ are linked here: the frame
# meets them only through FrameViews, FrameSeams and the pane catalogue.
target_link_libraries(TracewellUI PRIVATE twui twreport twrules twgridexportui)
