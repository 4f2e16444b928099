# Shared utilities, the Help page and the small dialogs, on the offscreen platform; the
# certificate prompt and the Help page against the replay engine. The dialogs' test opens one of
# them from the main window as well, so it links the program's library.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t test_app_utils test_app_dialogs test_app_certificate test_app_help)
  if(t STREQUAL "test_app_dialogs")
    set(libs twshell)
  else()
    set(libs twui)
  endif()
  tw_add_test(${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp LIBS ${libs} Qt6::Test GUI)
  target_compile_definitions(${t} PRIVATE
    TW_REPLAY_PATH="$<TARGET_FILE:tw_replay>"
    TW_CONSOLE_PATH="$<TARGET_FILE:tw_console>")
  add_dependencies(${t} tw_replay tw_console)
endforeach()
# The GUI thread's queue pump in a Qt loop against a thread that keeps sending.
tw_add_test(test_queue_pump SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_queue_pump.cpp
  LIBS twui GUI)
