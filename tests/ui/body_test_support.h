// Bodies and headers of hand-made transactions for the view tests.
#pragma once

#include <algorithm>
#include <string>

#include "HttpItem.h"

// The body split into packets of the largest size a record carries.
inline void SetBody(ContentPacketList& list, const std::string& body) {
    list.clear();
    for (size_t pos = 0; pos < body.size(); pos += kMaxContentPacketSize) {
        const size_t n = std::min<size_t>(kMaxContentPacketSize, body.size() - pos);
        AppendContentPacket(body.data() + pos, static_cast<int32_t>(n), list);
    }
}

inline std::string Header(const std::string& type) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n";
}
