/*
 * Sends one HTTP request, described by plain strings, through libcurl and reports whether a reply
 * arrived, its status, or an error text. SendSubmitRequest builds the body with ReadSubmitBody and
 * rebuilds the header lines with HeadersForBody, so that Content-Length matches the body. It then
 * configures a fresh easy handle from SubmitOptions and performs it synchronously. The shared
 * state is a one-time global libcurl init and an optional cookie share guarded by one mutex.
 * Cancellation works through the progress callback, which reads an atomic flag.
 */
#include "HttpSubmit.h"

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "HttpHelpersText.h"

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && LowerCase(text.substr(0, prefix.size())) == prefix;
}

// The name before the first colon is trimmed, so " Content-Length :5" counts; a line with no colon
// never does.
bool IsContentLengthLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos &&
           LowerCase(TrimView(line.substr(0, colon))) == "content-length";
}

// call_once makes the first calling thread run the global init and any other thread wait until it
// has finished.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The cookies the submitter's requests receive while the "Cookies" option is on, kept for the
// program's run and shared by the requests of every worker thread.
class CookieStore final {
public:
    // The function-local static is built once, thread-safely, on first use; when curl_share_init
    // fails, the null share is returned and requests go without shared cookies.
    static CURLSH* Share() {
        static CookieStore store;
        return store.m_share;
    }

private:
    CookieStore() : m_share(curl_share_init()) {
        if (!m_share) return;
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, Unlock);
    }
    // Never freed: a request may still be running on a worker at exit.
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void*) { Mutex().lock(); }
    static void Unlock(CURL*, curl_lock_data, void*) { Mutex().unlock(); }
    // One mutex serves both callbacks for every kind of lock data, though only cookie data is
    // shared.
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    CURLSH* m_share;
};

// Claiming every byte keeps the transfer going; returning less would make libcurl stop with a
// write error.
size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; with no flag given, the
// request is never cancelled.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return flag && flag->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string NormalizeSubmitUrl(const std::string& url) {
    const std::string trimmed = Trim(url);
    if (StartsWithNoCase(trimmed, "http://") || StartsWithNoCase(trimmed, "https://"))
        return trimmed;
    return "http://" + trimmed;
}

// The text is copied into body first, so on a file error body still holds it. The file is read in
// binary mode, and only bad(), a real read error, fails the call; reaching the end of the file
// does not.
bool ReadSubmitBody(const SubmitRequest& request, std::string* body, std::string* error) {
    *body = request.content;
    if (request.filePath.empty()) return true;
    std::ifstream file(request.filePath, std::ios::binary);
    if (!file) {
        *error = "The file to send cannot be opened: " + request.filePath;
        return false;
    }
    body->append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        *error = "The file to send cannot be read: " + request.filePath;
        return false;
    }
    return true;
}

// Example: "Host: a\nContent-Length: 3\n\n" with bodyLength 10 and hasBody gives "Host:
// a\r\nContent-Length: 10\r\n"; blank lines are dropped and every kept line ends in CR LF.
std::string HeadersForBody(const std::string& headers, std::size_t bodyLength, bool hasBody) {
    std::string out;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (TrimView(line).empty() || IsContentLengthLine(line)) continue;
        out += line;
        out += "\r\n";
    }
    if (hasBody) out += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    return out;
}

SubmitResult SendSubmitRequest(const SubmitRequest& request, const SubmitOptions& options,
                               const std::atomic<bool>* cancel) {
    SubmitResult result;
    // Checked before the body is read or libcurl is touched, so an unknown mode returns at once
    // with status 0.
    if (options.proxyMode < 0 || options.proxyMode > 2) {
        result.error = "The proxy mode " + std::to_string(options.proxyMode) + " is not known.";
        return result;
    }
    std::string body;
    if (!ReadSubmitBody(request, &body, &result.error)) return result;

    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "The HTTP library could not start.";
        return result;
    }
    CURL* h = curl.get();
    const std::string url = NormalizeSubmitUrl(request.url);
    std::string method = LowerCase(Trim(request.method));
    // Lower-casing and then ASCII upper-casing turns " post " into "POST".
    for (char& c : method) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (method.empty()) method = "GET";
    const bool isHead = method == "HEAD";
    // HEAD never carries a body, even when text or a file was given.
    const bool hasBody = !body.empty() && !isHead;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (isHead) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hasBody || method == "POST") {
        // libcurl sends POSTFIELDS from body without copying it, which works because body outlives
        // curl_easy_perform. Setting it even for an empty POST makes libcurl send a POST rather
        // than a GET, and other methods with a body, such as PUT, keep their name through
        // CUSTOMREQUEST.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The request goes out as composed: the library adds none of its own Accept, Content-Type
    // or Expect lines, and Content-Length counts the bytes that are really sent.
    std::unique_ptr<curl_slist, CurlDeleter> list;
    auto add = [&list](const std::string& line) {
        // curl_slist_append returns the new list head, so ownership leaves the unique_ptr for the
        // call and comes back with the result.
        list.reset(curl_slist_append(list.release(), line.c_str()));
    };
    std::istringstream lines(HeadersForBody(request.headers, body.size(), hasBody));
    bool hasAccept = false, hasContentType = false, hasAgent = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line without a colon yields the whole line as its name, which matches none of the
        // names checked below.
        const std::string name = LowerCase(Trim(line.substr(0, line.find(':'))));
        hasAccept = hasAccept || name == "accept";
        hasContentType = hasContentType || name == "content-type";
        if (name == "user-agent") {
            // An empty value would only take the header away.
            const size_t colon = line.find(':');
            if (colon == std::string::npos || Trim(line.substr(colon + 1)).empty()) continue;
            hasAgent = true;
        }
        add(line);
    }
    if (!hasAccept) add("Accept:");
    if (!hasContentType) add("Content-Type:");
    // An emptied header box still identifies the request with the chosen preset.
    if (!hasAgent && !request.agent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    add("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

    // Zero or negative falls back to 30 seconds, so a cleared Timeout box still bounds the
    // request.
    const long timeout = options.timeoutSec > 0 ? options.timeoutSec : 30;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    // WinINet-like time-outs: a send or a receive that makes no progress for that long fails.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);

    const std::string proxy = options.proxyServer + ":" + std::to_string(options.proxyPort);
    // Mode 1 sets an empty proxy, which makes libcurl use no proxy at all. Mode 0 sets nothing and
    // leaves libcurl's default proxy handling, while mode 2 uses the joined string, for example
    // "srv:3128".
    if (options.proxyMode == 1) curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (options.proxyMode == 2) curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    if (options.cookies) {
        // An empty file name switches on libcurl's cookie engine without reading any file.
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
        if (CURLSH* share = CookieStore::Share()) curl_easy_setopt(h, CURLOPT_SHARE, share);
    }
    if (options.autoAuth) curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, options.ignoreCertErrors ? 0L : 1L);
    // Level 2 checks that the certificate names the host; ignoreCertErrors turns this check off as
    // well.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, options.ignoreCertErrors ? 0L : 2L);

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardReply);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Progress must be turned on, or the cancel callback would never be called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    char detail[CURL_ERROR_SIZE] = {};
    // Zero-filled, so an empty first byte means libcurl wrote no detail and the generic text for
    // the code is used instead.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(h);
    // Read whatever the outcome; it stays 0 when no reply arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    if (code == CURLE_OK) {
        result.ok = true;
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = "The request was cancelled.";
    } else {
        result.error = "Error Code: " + std::to_string(static_cast<int>(code)) + "\n" +
                       (detail[0] ? std::string(detail) : std::string(curl_easy_strerror(code)));
    }
    return result;
}
