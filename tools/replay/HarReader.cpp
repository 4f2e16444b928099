/*
 * Converts HAR JSON into ReplayTransaction values. ReadHarFile loads a size-capped file and passes
 * the text to ParseHar. ParseHar parses it with jsoncpp and turns each element of log.entries into
 * one transaction through EntryToTransaction. Fields wraps every JSON object it reads together
 * with a dotted path such as log.entries[2].request, so a missing or mistyped member throws a
 * HarError that names where it is. Small helpers called from EntryToTransaction rebuild the header
 * blocks, URL parts, bodies, sizes and timing block, and any exception during parsing turns the
 * whole result into an error.
 */
#include "HarReader.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "Base64.h"
#include "HarTime.h"

namespace {

// Larger files are refused rather than parsed: the parsed tree takes several times the text.
constexpr uintmax_t kMaxHarBytes = uintmax_t{256} * 1024 * 1024;
// A phase longer than this (about 11 days) is taken as this, so that sums cannot overflow.
constexpr double kMaxPhaseMs = 1e9;

// The exception thrown for malformed content; ParseHar catches it along with every other
// std::exception and reports its message.
class HarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Typed access to JSON members: absent or null gives the fallback, a wrong type is an error.
class Fields {
public:
    // Holds a reference to the JSON value, not a copy, so the value must outlive this Fields;
    // where is the dotted path that prefixes every error message.
    Fields(const Json::Value& object, std::string where)
        : m_object(object), m_where(std::move(where)) {}

    // A JSON null counts as absent, so every accessor falls back for null just as it does for a
    // missing key.
    const Json::Value* Get(const char* key) const {
        const Json::Value* value = m_object.find(key, key + std::char_traits<char>::length(key));
        return value == nullptr || value->isNull() ? nullptr : value;
    }
    std::string String(const char* key, const std::string& fallback = {}) const {
        const Json::Value* value = Get(key);
        if (value == nullptr) return fallback;
        if (!value->isString()) Fail(key, "is not a string");
        return value->asString();
    }
    // Absent and null both fail here, with a message such as "log.entries[0].request.url is
    // missing".
    std::string RequiredString(const char* key) const {
        if (Get(key) == nullptr) Fail(key, "is missing");
        return String(key);
    }
    // Numbers may be fractional (milliseconds) or -1 (unknown).
    double Number(const char* key, double fallback = -1) const {
        const Json::Value* value = Get(key);
        if (value == nullptr) return fallback;
        // jsoncpp's isDouble is true for integer values as well as reals, so both 200 and 12.5
        // pass.
        if (!value->isDouble()) Fail(key, "is not a number");
        return value->asDouble();
    }
    Fields Object(const char* key) const {
        // For an absent or null member, a Fields over a shared empty object is returned, so
        // chained lookups such as entry.Object("timings").Number("dns") give fallbacks instead of
        // failing; being static, it outlives every Fields that refers to it.
        static const Json::Value kEmpty(Json::objectValue);
        const Json::Value* value = Get(key);
        if (value == nullptr) return Fields(kEmpty, m_where + "." + key);
        if (!value->isObject()) Fail(key, "is not an object");
        // The path grows with each level, e.g. "log.entries[2]" and "request" give
        // "log.entries[2].request".
        return Fields(*value, m_where + "." + key);
    }
    bool Has(const char* key) const { return Get(key) != nullptr; }
    const Json::Value& Raw() const { return m_object; }
    const std::string& Where() const { return m_where; }

    // Example: path "log.entries[2].request", key "url" and "is missing" throw
    // "log.entries[2].request.url is missing".
    [[noreturn]] void Fail(const char* key, const char* what) const {
        throw HarError(m_where + "." + key + " " + what);
    }

private:
    const Json::Value& m_object;
    std::string m_where;
};

// Turning CR and LF into spaces stops a value from ending a line early inside the rebuilt request
// line, status line or header lines.
std::string SingleLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The version of a request or status line. Exporters write it many ways ("HTTP/1.1", "http/2.0",
// "h2", "1.1", "unknown", ""); a header block needs a real version, so whatever is not
// recognisable is written as HTTP/1.1.
std::string HttpVersion(const std::string& har) {
    std::string v = Lower(har);
    // On an all-blank string the first erase empties it, and the second then erases from 0 (npos +
    // 1), leaving "".
    v.erase(0, v.find_first_not_of(" \t\r\n"));
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    // Examples: "HTTP/1.1" becomes "1.1" and gives HTTP/1.1; "h3-29" becomes "3-29" and gives
    // HTTP/3; "h2c" becomes "2c" and gives HTTP/2.
    if (v.starts_with("http/"))
        v.erase(0, 5);
    else if (v.size() >= 2 && v[0] == 'h' && v[1] >= '0' && v[1] <= '9')
        v.erase(0, 1);  // ALPN names: h2, h2c, h3, h3-29
    if (v == "1.0") return "HTTP/1.0";
    if (v == "1.1") return "HTTP/1.1";
    if (v == "2" || v == "2.0" || v == "2c") return "HTTP/2";
    if (v == "3" || v == "3.0" || v.starts_with("3-")) return "HTTP/3";
    return "HTTP/1.1";
}

struct UrlParts {
    std::string Scheme;
    std::string Authority;
    std::string Target;  // path and query, as a request line carries them
};

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        parts.Target = url;
        return parts;
    }
    parts.Scheme = url.substr(0, schemeEnd);
    for (char& c : parts.Scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t authorityStart = schemeEnd + 3;
    const size_t pathStart = url.find_first_of("/?#", authorityStart);
    parts.Authority =
        url.substr(authorityStart,
                   pathStart == std::string::npos ? std::string::npos : pathStart - authorityStart);
    std::string target = pathStart == std::string::npos ? "" : url.substr(pathStart);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target[0] != '/') target.insert(0, "/");
    parts.Target = target;
    return parts;
}

// The host and the port of the URL's authority; the port defaults to the scheme's.
std::pair<std::string, std::string> HostAndPort(const UrlParts& url) {
    // With no '@', rfind gives npos and npos + 1 wraps to 0, so the whole authority is kept;
    // otherwise the user info before the last '@' is dropped.
    std::string host = url.Authority.substr(url.Authority.rfind('@') + 1);
    std::string port = url.Scheme == "https" || url.Scheme == "wss" ? "443" : "80";
    const size_t bracket = host.rfind(']');
    const size_t colon = host.rfind(':');
    // A colon counts only after any ']', so "[::1]:8080" gives host "::1" and port 8080, while
    // "[::1]" keeps the scheme's port. A suffix that is not 1 to 5 digits is still cut from the
    // host but leaves the default port.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = host.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            port = digits;
        host.erase(colon);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return {host, port};
}

// "Name: Value" lines of a HAR header list. A value with line breaks is several headers of one
// name: some exporters join repeated headers (Set-Cookie above all) that way. *names collects
// the lower-case names written.
std::string HeaderLines(const Fields& message, std::string* authority,
                        std::vector<std::string>* names = nullptr) {
    const Json::Value* list = message.Get("headers");
    // With no headers member the block is empty and *authority is left as it was.
    if (list == nullptr) return {};
    if (!list->isArray()) message.Fail("headers", "is not an array");
    std::string lines;
    bool hasHost = false;
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        if (!(*list)[i].isObject()) message.Fail("headers", "holds a header that is not an object");
        const Fields header((*list)[i], message.Where() + ".headers[" + std::to_string(i) + "]");
        const std::string name = SingleLine(header.RequiredString("name"));
        const std::string value = header.String("value");
        // Pseudo-headers such as ":method" and ":path" are dropped; only ":authority" is kept,
        // through *authority.
        if (!name.empty() && name[0] == ':') {
            if (name == ":authority" && authority != nullptr) *authority = SingleLine(value);
            continue;
        }
        const std::string lower = Lower(name);
        hasHost = hasHost || lower == "host";
        if (names != nullptr) names->push_back(lower);
        bool written = false;
        // Trace: "a\r\nb" yields "a", then an empty piece between '\r' and '\n' that is skipped,
        // then "b", giving two lines; an empty value yields one "Name: " line through the !written
        // case.
        for (size_t start = 0; start <= value.size();) {
            size_t end = value.find_first_of("\r\n", start);
            if (end == std::string::npos) end = value.size();
            const std::string piece = value.substr(start, end - start);
            // Blank lines between the values are the separators' doubles, not empty values.
            if (!piece.empty() || (!written && end == value.size())) {
                lines += name + ": " + piece + "\r\n";
                written = true;
            }
            start = end + 1;
        }
    }
    // A real Host header wins over ":authority" whichever came first, so the rebuilt request never
    // carries two Host lines.
    if (authority != nullptr && hasHost) authority->clear();
    return lines;
}

std::string Body(const Fields& holder, const char* what) {
    const std::string text = holder.String("text");
    // Any encoding other than "base64", or none, leaves the text as it is.
    if (holder.String("encoding") != "base64") return text;
    std::optional<std::string> decoded = DecodeBase64(text);
    if (!decoded) throw HarError(holder.Where() + ".text is not valid base64 (" + what + ")");
    return *decoded;
}

// A HAR size: -1 or absent is unknown; fractions are dropped; clamped to what an int32 holds.
std::optional<int32_t> Size(double value) {
    // The negated test also rejects NaN. Example: 3e9 becomes 2147483647 and 12.9 becomes 12.
    if (!(value >= 0)) return std::nullopt;
    return static_cast<int32_t>(std::min(value, double{std::numeric_limits<int32_t>::max()}));
}

int32_t BodyLength(const std::string& body) {
    return static_cast<int32_t>(std::min<size_t>(body.size(), std::numeric_limits<int32_t>::max()));
}

double Phase(const Fields& timings, const char* key) {
    const double ms = timings.Number(key);
    // A negative value means not applicable and stays -1; TimesOf keeps it only for connect and
    // floors the other phases to 0.
    return ms >= 0 ? std::min(ms, kMaxPhaseMs) : -1;
}

TransactionTimes TimesOf(const Fields& entry, int64_t started, bool failed) {
    const Fields timings = entry.Object("timings");
    const double blocked = std::max(Phase(timings, "blocked"), 0.0);
    const double dns = std::max(Phase(timings, "dns"), 0.0);
    const double connect = Phase(timings, "connect");
    const double send = std::max(Phase(timings, "send"), 0.0);
    const double wait = std::max(Phase(timings, "wait"), 0.0);
    const double receive = std::max(Phase(timings, "receive"), 0.0);
    const double total = entry.Number("time", 0);
    // Offsets are rounded to the nearest millisecond after the entry's start.
    auto at = [started](double offset) { return started + std::llround(offset); };

    TransactionTimes times;
    times.SendFirst = 1;
    if (failed) {
        // The request was issued when the entry started and its answer never came: the failure
        // ends the wait after the entry's whole time. Exporters put that time in phases that
        // differ (often all of it in "blocked"), so the total is the one figure to trust.
        times.SendStart = times.SendEnd = at(0);
        // The clamp keeps a negative or huge entry time within 0 to 4e9 ms of the start.
        times.ReceiveStart = times.ReceiveEnd = at(std::clamp(total, 0.0, 4 * kMaxPhaseMs));
        return times;
    }
    // Example: blocked 2, dns 3, connect 10, send 1, wait 50 and receive 4 give ConnectStart S+5,
    // ConnectEnd S+15, SendStart S+15, SendEnd S+16, ReceiveStart S+66 and ReceiveEnd S+70, where
    // S is started.
    double offset = blocked + dns;
    if (connect >= 0) {
        times.ConnectStart = at(offset);
        offset += connect;
        times.ConnectEnd = at(offset);
    }
    times.SendStart = at(offset);
    offset += send;
    times.SendEnd = at(offset);
    offset += wait;
    times.ReceiveStart = at(offset);
    offset += receive;
    times.ReceiveEnd = at(offset);
    return times;
}

ReplayTransaction EntryToTransaction(const Fields& entry, uint32_t id, const std::string& userName,
                                     const std::string& appName) {
    ReplayTransaction t;
    t.Id = id;
    t.UserName = userName;
    t.AppName = appName;
    t.Is64Bit = 1;
    t.IsClient = 1;

    // Object() would quietly give an empty object for an absent request, so presence is checked
    // first.
    if (!entry.Has("request")) entry.Fail("request", "is missing");
    const Fields request = entry.Object("request");
    t.Url = SingleLine(request.RequiredString("url"));
    const UrlParts url = SplitUrl(t.Url);
    const std::string method = SingleLine(request.RequiredString("method"));
    std::string authority;
    const std::string requestLines = HeaderLines(request, &authority);
    // Shape: "GET /a?b HTTP/2\r\nHost: example.com\r\n" followed by the header lines and a closing
    // "\r\n"; the Host line appears only when ":authority" was given and no Host header was.
    t.RequestHeader = method + " " + url.Target + " " + HttpVersion(request.String("httpVersion")) +
                      "\r\n" + (authority.empty() ? "" : "Host: " + authority + "\r\n") +
                      requestLines + "\r\n";
    const Fields postData = request.Object("postData");
    t.RequestBody = Body(postData, "request body");
    // The decompressed size is the body's length and the content size is bodySize when known, else
    // that length. With no body text both take the content size, e.g. bodySize 120 without
    // postData gives 120 and 120.
    t.RequestDecompressedSize = BodyLength(t.RequestBody);
    t.RequestContentSize = Size(request.Number("bodySize")).value_or(t.RequestDecompressedSize);
    if (t.RequestBody.empty()) t.RequestDecompressedSize = t.RequestContentSize;

    const std::string address = entry.String("serverIPAddress");
    const auto [host, port] = HostAndPort(url);
    // The port comes from the URL even though the address comes from the entry.
    t.IpAddr = address.empty() ? "" : SingleLine(address) + ":" + port;

    const std::optional<int64_t> started =
        ParseHarDateTime(entry.RequiredString("startedDateTime"));
    if (!started) entry.Fail("startedDateTime", "is not an ISO 8601 date-time");

    const Fields response = entry.Object("response");
    const double status = response.Number("status", 0);
    // A missing response or a status outside 1..999 (0 included) marks the entry failed; the
    // request part built above is kept and nothing of the response is filled in.
    t.Failed = !entry.Has("response") || !(status >= 1 && status <= 999);
    t.Times = TimesOf(entry, *started, t.Failed);
    if (t.Failed) {
        // No server answered, so no address was recorded: the endpoint that was tried is the
        // URL's.
        if (t.IpAddr.empty() && !host.empty()) t.IpAddr = SingleLine(host) + ":" + port;
        return t;
    }

    // The cast drops any fraction, so 200.0 gives "200".
    const int code = static_cast<int>(status);
    t.Status = std::to_string(code);
    std::vector<std::string> names;
    std::string responseLines = HeaderLines(response, nullptr, &names);
    const Fields content = response.Object("content");
    // The type the exporter knew, for a response whose headers do not say it ("x-unknown" is
    // how some exporters write that they did not know either).
    const std::string mimeType = SingleLine(content.String("mimeType"));
    // The comparison is against lower-cased names, so a Content-Type header in any letter case
    // suppresses the added line.
    if (std::find(names.begin(), names.end(), "content-type") == names.end() && !mimeType.empty() &&
        Lower(mimeType) != "x-unknown")
        responseLines += "Content-Type: " + mimeType + "\r\n";
    t.ResponseHeader = HttpVersion(response.String("httpVersion")) + " " + t.Status + " " +
                       SingleLine(response.String("statusText")) + "\r\n" + responseLines + "\r\n";
    t.ResponseBody = Body(content, "response body");
    const std::optional<int32_t> contentSize = Size(content.Number("size"));
    // A content.size of 0 or unknown falls back to the decoded body's length.
    t.ResponseDecompressedSize =
        contentSize.value_or(0) > 0 ? *contentSize : BodyLength(t.ResponseBody);
    const std::optional<int32_t> bodySize = Size(response.Number("bodySize"));
    const std::optional<int32_t> transferred = Size(response.Number("_transferSize"));
    const std::optional<int32_t> headersSize = Size(response.Number("headersSize"));
    // bodySize comes first; next the transfer size minus the header size, floored at 0 (1500 and
    // 300 give 1200); last the decompressed size.
    if (bodySize) {
        t.ResponseContentSize = *bodySize;
    } else if (transferred && headersSize) {
        t.ResponseContentSize = std::max(*transferred - *headersSize, 0);
    } else {
        t.ResponseContentSize = t.ResponseDecompressedSize;
    }
    return t;
}

}  // namespace

HarContents ParseHar(std::string_view json, const HarOptions& options) {
    HarContents contents;
    // Everything inside may throw, and the handler replaces contents whole, so a failure in one
    // entry discards the transactions already converted from earlier ones.
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        // failIfExtra makes anything after the root value a parse error.
        builder["failIfExtra"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) {
            throw HarError("not valid JSON: " + errors);
        }
        if (!root.isObject()) throw HarError("the top level is not an object");
        const Fields top(root, "");
        if (!top.Has("log")) throw HarError("log is missing");
        const Fields log = top.Object("log");
        const Json::Value* entries = log.Get("entries");
        if (entries == nullptr) log.Fail("entries", "is missing");
        if (!entries->isArray()) log.Fail("entries", "is not an array");

        // browser.name comes first, then creator.name; "browser" is used only when creator.name is
        // absent or null.
        std::string appName = log.Object("browser").String("name");
        if (appName.empty()) appName = log.Object("creator").String("name", "browser");
        appName = SingleLine(appName);

        for (Json::ArrayIndex i = 0; i < entries->size(); ++i) {
            const std::string where = "log.entries[" + std::to_string(i) + "]";
            if (!(*entries)[i].isObject()) throw HarError(where + " is not an object");
            // Ids run FirstId, FirstId + 1 and onward in entry order.
            contents.Transactions.push_back(EntryToTransaction(
                Fields((*entries)[i], where), options.FirstId + i, options.UserName, appName));
        }
    } catch (const std::exception& e) {
        // jsoncpp reports nesting beyond its limit by throwing; memory exhaustion lands here too.
        contents = HarContents{false, e.what(), {}};
    }
    return contents;
}

HarContents ReadHarFile(const std::filesystem::path& path, const HarOptions& options) {
    std::error_code error;
    // file_size with an error code reports a missing or unreadable path as a message instead of
    // throwing.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {false, "cannot read " + path.string() + ": " + error.message(), {}};
    if (size > kMaxHarBytes) return {false, path.string() + " is too large", {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, "cannot open " + path.string(), {}};
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // gcount trims the buffer when fewer bytes were read than file_size reported.
    text.resize(static_cast<size_t>(in.gcount()));
    HarContents contents = ParseHar(text, options);
    // Parse messages carry only the JSON path, so the file's path is put in front of them.
    if (!contents.Ok) contents.Error = path.string() + ": " + contents.Error;
    return contents;
}
