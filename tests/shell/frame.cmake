# The main frame: arrangement, themes and tray on the offscreen platform; the reader with the
# replay engine and a console reader as further processes.
find_package(Qt6 REQUIRED COMPONENTS Test)
tw_add_test(test_frame_layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_layout.cpp
  LIBS twshell Qt6::Test GUI)
tw_add_test(test_frame_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_reader.cpp
  LIBS twshell GUI)
target_compile_definitions(test_frame_reader PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_CONSOLE_PATH="$<TARGET_FILE:tw_console>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
add_dependencies(test_frame_reader tw_replay tw_console)
# A picture of the main window with real traffic, for a person to look at; run once as a smoke
# test.
add_executable(test_frame_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_screenshot.cpp)
target_link_libraries(test_frame_screenshot PRIVATE twshell)
tw_add_screenshot_test(test_frame_screenshot ENGINE
  OUTPUTS frame.png ARGS frame.png 2)
# The capture path end to end: the replay engine into the store and both grids.
tw_add_test(test_frame_capture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_capture.cpp
  LIBS twshell twreplay GUI)
target_compile_definitions(test_frame_capture PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
target_include_directories(test_frame_capture PRIVATE ${CMAKE_SOURCE_DIR}/shell/frame)
add_dependencies(test_frame_capture tw_replay)
# The frame's commands: capture list, bookmarks, panes, context menu, clipboard, compare, help,
# tray; one test runs the replay engine.
tw_add_test(test_frame_commands SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_commands.cpp
  LIBS twshell Qt6::Test GUI)
target_compile_definitions(test_frame_commands PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
add_dependencies(test_frame_commands tw_replay)
# Save Session, Restore Session and Import API Logs through the backstage commands.
tw_add_test(test_frame_session SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_session.cpp
  LIBS twshell twreplay GUI)
target_compile_definitions(test_frame_session PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
target_include_directories(test_frame_session PRIVATE ${CMAKE_SOURCE_DIR}/shell/frame)
add_dependencies(test_frame_session tw_replay)
# The chart panes and the Traffic Meter in the frame, fed through its capture events.
tw_add_test(test_frame_chart_panes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_frame_chart_panes.cpp
  LIBS twshell Qt6::Test GUI)
