# Rule records, the regular-expression wrapper, settings documents, their sender and defaults.
find_package(Boost REQUIRED COMPONENTS regex)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Regex.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RulesMatching.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsXml.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsXmlDepth.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsBase.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsFolder.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsSender.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AppSettings.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AppSettingsXml.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Defaults.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EngineCommand.cpp)
list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsChannelWriter.cpp)
list(APPEND TW_CAPTURE_LIBS Boost::regex tinyxml)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TW_SANITIZE)
  # With clang the regex engine's templates are instantiated here rather than taken from the
  # optimised library: unoptimised and with coverage callbacks on every step, its bounded searches
  # ran 40 times slower in every test. The fuzzers need the coverage of our code, not the engine's.
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/Regex.cpp PROPERTIES COMPILE_OPTIONS
    "-O2;-fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table")
endif()
