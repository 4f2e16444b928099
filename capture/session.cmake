# Files that hold captured traffic outside the channel: log folders and session files.
foreach(src
    LogFolderFiles.cpp
    DetailsText.cpp
    LogImporter.cpp
    SessionFile.cpp)
  list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${src})
endforeach()
