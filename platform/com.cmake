# COM subset and the registry store behind it.
list(APPEND TW_PLATFORM_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/com_guid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/com_bstr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/com_variant.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/com_runtime.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/registry_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/registry.cpp
)
# dlopen of the registered servers; applies to the library this folder defines after this point.
link_libraries(${CMAKE_DL_LIBS})
# Interface pointers here may be objects made by any client (a script's ctypes sink has no C++
# type information), so the sanitizer's C++ dynamic-type check does not apply to calls on them.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/com_variant.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/com_runtime.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
