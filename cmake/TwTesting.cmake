# tw_add_test(name SOURCES a.cpp ... LIBS lib ... [GUI] [ENV VAR=value ...])
# One GoogleTest program per call, its cases registered one by one with CTest.
# GUI tests run on Qt's offscreen platform so that they need no display.
find_package(GTest REQUIRED)
include(GoogleTest)

# The sanitizer build's tests pass over the leaks of system libraries listed in the file.
set(TW_SANITIZER_ENV)
if(TW_SANITIZE)
  set(TW_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
endif()

# Every test process gets folders of its own under the build folder for what is kept per machine
# or per account (tests/support/own_folders.cpp).
add_library(tw_test_own_folders OBJECT ${PROJECT_SOURCE_DIR}/tests/support/own_folders.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/kobj_namespaces.cpp)
# The same sweep of kernel-object namespaces for test programs written in another language.
add_executable(tw_kobj_sweep ${PROJECT_SOURCE_DIR}/tests/support/kobj_sweep_tool.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/kobj_namespaces.cpp)

function(tw_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads
    tw_test_own_folders)
  # The test programs' own code needs no full optimisation nor variable-level debug information
  # (the libraries under test keep the build type's flags): at -O2 -g the test files took most of
  # the normal build's compile time, two and a half times what -O1 with line tables costs.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  # The build folder is part of the namespace so that two checkouts (or a normal and a
  # sanitizer build) running the same test program at once never share kernel objects.
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 8 build_hash)
  # Each process keeps its settings in folders of its own in the build folder, so tests neither
  # read what the machine or the user's own profile holds nor leave values in it for the next run
  # to trip over.
  set(env "TW_KOBJ_NAMESPACE=test-${name}-${build_hash}"
      "TW_TEST_FOLDERS=${CMAKE_BINARY_DIR}/test-folders/${name}" ${T_ENV})
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${TW_SANITIZER_ENV})
  # The environment rides on the test command itself: discovered tests' properties pass through
  # a generated script that keeps only the first element of a list.
  find_program(TW_ENV_PROGRAM env REQUIRED)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${TW_ENV_PROGRAM};${env}")
  # A parameterised case is named by its instantiation's name generator alone: CMake's "pretty
  # values" would append the printed parameter, which for a struct is its raw bytes (heap
  # addresses included), so the name would change from build to build and could not be rerun.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()

# tw_add_screenshot_test(program [ENGINE] OUTPUTS a.png ... ARGS arg ...)
# Runs a screenshot program (a test-only tool that pictures the program for a person) once as a
# smoke test on the offscreen platform: it must end well and write each of OUTPUTS. With ENGINE,
# the replay engine feeds it a shared capture meanwhile. Paths in ARGS and OUTPUTS are relative
# to a temporary folder of the test's own.
function(tw_add_screenshot_test program)
  cmake_parse_arguments(T "ENGINE" "" "OUTPUTS;ARGS" ${ARGN})
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 8 build_hash)
  find_program(TW_ENV_PROGRAM env REQUIRED)
  set(runner "${PROJECT_SOURCE_DIR}/tests/support/run_screenshot.sh")
  if(T_ENGINE)
    list(APPEND runner --engine "$<TARGET_FILE:tw_replay>"
      "${PROJECT_SOURCE_DIR}/../shared/data/har/arcelormittal.com.har")
  endif()
  foreach(out IN LISTS T_OUTPUTS)
    list(APPEND runner --out "${out}")
  endforeach()
  add_test(NAME "Screenshot.${program}"
    COMMAND "${TW_ENV_PROGRAM}" "TW_KOBJ_NAMESPACE=test-${program}-${build_hash}"
      "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${program}" QT_QPA_PLATFORM=offscreen
      ${TW_SANITIZER_ENV} bash ${runner} -- "$<TARGET_FILE:${program}>" ${T_ARGS})
  set_tests_properties("Screenshot.${program}" PROPERTIES LABELS screenshot TIMEOUT 120)
endfunction()
