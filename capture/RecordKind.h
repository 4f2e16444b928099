// Kinds of the records on the two channels: the value of a record header's Kind field.
#pragma once

#include <cstdint>

enum RecordKind : int32_t {
    Filtered = 101,            // "data": the engine filtered a transaction out
    ConnectionStarted = 102,   // "data"
    ConnectionFinished = 103,  // "data"
    ConnectionFailed = 104,    // "data"
    RequestHeader = 105,       // "data"
    RequestContent = 106,      // "data": one body packet, the bytes themselves
    ResponseHeader = 107,      // "data"
    ResponseContent = 108,     // "data": one body packet, the bytes themselves
    SettingsDocument = 109,    // "settings", system to engine
    CommandDocument = 110,     // "settings", system to engine
};
