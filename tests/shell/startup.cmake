# Start-up on the offscreen platform against the replay engine, and the whole program ended by a
# signal.
foreach(t test_app_startup test_app_engine_later)
  tw_add_test(${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp LIBS twshell Qt6::Test GUI)
  target_compile_definitions(${t} PRIVATE
    TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
    TW_CONSOLE_PATH="$<TARGET_FILE:tw_console>")
  add_dependencies(${t} tw_replay tw_console)
endforeach()
tw_add_test(test_app_signals SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_app_signals.cpp
  LIBS Qt6::Core)
target_compile_definitions(test_app_signals PRIVATE
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_UI_PATH="$<TARGET_FILE:TracewellUI>"
  TW_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/../shared/data")
add_dependencies(test_app_signals tw_replay TracewellUI)
