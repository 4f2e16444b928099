# The TracewellUI executable: main() over the twui library.
add_executable(TracewellUI ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
target_link_libraries(TracewellUI PRIVATE twui)
