# Timing block, transaction record, session archive and HTTP helpers.
foreach(src
    TransactionTimes.cpp
    Archive.cpp
    ItemString.cpp
    HttpItem.cpp
    PacketBlocks.cpp
    HttpHelpersText.cpp
    UrlTextCodec.cpp
    HttpHelpersHeaders.cpp
    HttpHelpersContent.cpp
    HttpHelpersContentType.cpp
    HttpHelpersItem.cpp
    SuperFastHash.cpp)
  list(APPEND TW_CAPTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${src})
endforeach()
