// Turns the entries of a HAR file into transactions as the engine would have captured them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ReplayTransaction.h"

struct HarOptions {
    uint32_t FirstId = 1;           // the id of the first entry; the others follow in file order
    std::string UserName = "user";  // HAR files do not say who ran the browser
};

struct HarContents {
    bool Ok = true;
    std::string Error;  // when not Ok: what is wrong, and in which entry
    std::vector<ReplayTransaction> Transactions;
};

// Every entry becomes one outgoing (IsClient 1) transaction of a 64-bit process named after the
// HAR's browser (or creator):
// - header blocks are rebuilt from the method, URL, version, status and header lists, with CR LF
//   line ends and a closing empty line; HTTP/2 pseudo-headers are left out, ":authority" standing
//   in for a missing Host header; a header value with line breaks becomes one header line per
//   line; the version is normalised to HTTP/1.0, HTTP/1.1, HTTP/2 or HTTP/3, anything
//   unrecognisable to HTTP/1.1; a response without Content-Type gets content.mimeType as one;
// - bodies come from postData.text and content.text, decoded when their encoding is "base64";
// - the timing block maps blocked/dns/connect/send/wait/receive (-1: not applicable) onto
//   ConnectStart..ReceiveEnd in milliseconds from startedDateTime, SendFirst 1; a reused
//   connection (connect -1) has no connect times;
// - IpAddr is serverIPAddress and the URL's port;
// - a status of 0 or no response is a failed connection: it keeps its request header, its
//   IpAddr falls back to the URL's host and port, and its block runs from the send at
//   startedDateTime to the end of the receive after the entry's time.
// Structure that is missing where required or has the wrong type, bad base64 and bad dates make
// the whole file an error: a partial replay would be mistaken for the capture.
HarContents ParseHar(std::string_view json, const HarOptions& options = {});
HarContents ReadHarFile(const std::filesystem::path& path, const HarOptions& options = {});
