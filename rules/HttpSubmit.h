// Sending one request composed in the HTTP Submitter, with libcurl, on whatever thread calls it.
// It touches no widget: the pane copies its texts into a SubmitRequest on the GUI thread, and a
// worker hands the SubmitResult back. The reply is read and dropped: the user sees the exchange
// in the traffic views like any other.
#pragma once

#include <atomic>
#include <string>

// "Settings/HTTPSubmitter" as the request reads it.
struct SubmitOptions {
    int proxyMode = 0;  // 0 the system's proxy settings, 1 direct, 2 proxyServer:proxyPort
    std::string proxyServer;
    int proxyPort = 80;
    int timeoutSec = 30;  // connect, and a transfer that stalls for this long
    bool followRedirects = false;
    bool cookies = false;
    bool autoAuth = false;
    // Certificate errors stop a request unless the user chose to ignore them.
    bool ignoreCertErrors = false;
};

struct SubmitRequest {
    std::string method;   // trimmed and upper-cased before sending
    std::string url;      // "http://" is put in front when it has no scheme
    std::string agent;    // the chosen preset's User-Agent, sent when headers hold none
    std::string headers;  // header lines, CR LF or LF separated
    std::string content;  // body text
    std::string filePath; // a file whose bytes follow the text in the body; "" for none
};

struct SubmitResult {
    bool ok = false;     // a complete reply arrived, whatever its status
    long status = 0;     // the reply's status code, 0 when none came
    std::string error;   // why it failed, for the user
};

// The URL with "http://" in front unless it starts with a scheme ("http://", "https://", any
// letter case). Only the start counts: "example.org/?next=https://x" is not an https URL.
std::string NormalizeSubmitUrl(const std::string& url);

// The body bytes: the text followed by the file's bytes. False (with error) when a file is named
// but cannot be read, so that a body is never sent short.
bool ReadSubmitBody(const SubmitRequest& request, std::string* body, std::string* error);

// The header lines as sent: every Content-Length line replaced by one that counts the body that
// goes out (none without a body), so that the header always matches the bytes.
std::string HeadersForBody(const std::string& headers, std::size_t bodyLength, bool hasBody);

// Sends and reads the reply. Returns early, as a failure, once cancel becomes true.
SubmitResult SendSubmitRequest(const SubmitRequest& request, const SubmitOptions& options,
                               const std::atomic<bool>* cancel = nullptr);
