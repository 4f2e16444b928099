# Application start-up, shared utilities, the Help page and the small dialogs, on the offscreen
# platform; the start-up, the certificate prompt and the Help page against the replay engine.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t test_app_utils test_app_dialogs test_app_startup test_app_certificate test_app_help)
  tw_add_test(${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp LIBS twui Qt6::Test GUI)
  target_compile_definitions(${t} PRIVATE
    TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
    TW_CONSOLE_PATH="$<TARGET_FILE:tw_console>")
  add_dependencies(${t} tw_replay tw_console)
endforeach()
