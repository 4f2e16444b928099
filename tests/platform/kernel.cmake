add_executable(kobj_helper ${CMAKE_CURRENT_SOURCE_DIR}/kobj_helper.cpp)
target_link_libraries(kobj_helper PRIVATE twplatform Threads::Threads)

tw_add_test(test_kernel_objects
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_kernel_objects.cpp
  LIBS twplatform)
tw_add_test(test_kernel_processes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_kernel_processes.cpp
  LIBS twplatform)
target_compile_definitions(test_kernel_processes PRIVATE KOBJ_HELPER_PATH="$<TARGET_FILE:kobj_helper>")
add_dependencies(test_kernel_processes kobj_helper)
tw_add_test(test_kernel_accounts
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_kernel_accounts.cpp
  LIBS twplatform)
target_compile_definitions(test_kernel_accounts PRIVATE KOBJ_HELPER_PATH="$<TARGET_FILE:kobj_helper>"
  TWPLATFORM_PATH="$<TARGET_FILE:twplatform>")
add_dependencies(test_kernel_accounts kobj_helper)

# The test support's sweep of the namespaces test processes name after themselves, with a program
# that ends as a test program does.
add_executable(kobj_leaver ${CMAKE_CURRENT_SOURCE_DIR}/kobj_leaver.cpp)
target_link_libraries(kobj_leaver PRIVATE twplatform Threads::Threads tw_test_own_folders)
tw_add_test(test_kobj_sweep
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_kobj_sweep.cpp
  LIBS twplatform)
target_compile_definitions(test_kobj_sweep PRIVATE KOBJ_HELPER_PATH="$<TARGET_FILE:kobj_helper>"
  KOBJ_LEAVER_PATH="$<TARGET_FILE:kobj_leaver>")
add_dependencies(test_kobj_sweep kobj_helper kobj_leaver)
