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
# Each program's command line as a user meets it first: help, version, usage errors, and the
# registration tool's refusal for an ordinary account.
tw_add_test(test_command_lines SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_command_lines.cpp)
target_compile_definitions(test_command_lines PRIVATE
  TW_UI_PATH="$<TARGET_FILE:TracewellUI>"
  TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
  TW_HAR2LOG_PATH="$<TARGET_FILE:har2log>"
  TW_REGTOOL_PATH="$<TARGET_FILE:tw_regtool>"
  TW_API_PATH="$<TARGET_FILE:TracewellApi>"
  TW_PRODUCT_VERSION="${TW_PRODUCT_VERSION}")
add_dependencies(test_command_lines TracewellUI tw_replay har2log tw_regtool TracewellApi)
