# Rule records, regular expressions, settings documents, their sender and defaults.
tw_add_test(test_capture_regex SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_regex.cpp LIBS twcapture)
tw_add_test(test_capture_rules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_rules.cpp LIBS twcapture)
tw_add_test(test_capture_settings_xml SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_xml.cpp
            LIBS twcapture)
target_compile_definitions(test_capture_settings_xml PRIVATE
  TW_SETTINGS_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../data/settings")
tw_add_test(test_capture_settings_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_file.cpp
            LIBS twcapture)
tw_add_test(test_capture_settings_access SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_access.cpp
            LIBS twcapture)
tw_add_test(test_capture_settings_write_close
            SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_write_close.cpp LIBS twcapture)
tw_add_test(test_capture_settings_defaults SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_defaults.cpp
            LIBS twcapture)
tw_add_test(test_capture_settings_sender SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_settings_sender.cpp
            LIBS twcapture)
