# The TracewellUI executable: main() over the program's library.
add_executable(TracewellUI ${CMAKE_CURRENT_SOURCE_DIR}/startup/main.cpp)
target_link_libraries(TracewellUI PRIVATE twshell)
