/*
 * Builds a reproducible list of synthetic transactions from one seed. GenerateTraffic owns a
 * single Dice and a running clock and passes both to Generate for each transaction in turn.
 * Generate draws a host, process, user and resource from the fixed tables, then decides between a
 * failed connect and a full exchange. For a full exchange it builds the request and response
 * headers and bodies and the timing block. Every value comes from the one engine in a fixed order
 * of draws, so adding, removing or reordering a draw anywhere changes all later transactions for
 * the same seed.
 */
#include "TrafficGenerator.h"

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace {

// Draws from a standard engine directly: the library's distributions differ between
// implementations, which would make the traffic of one seed differ between machines.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_engine(seed) {}
    // 0 .. n-1 (n > 0); the modulo bias is irrelevant for traffic.
    size_t Below(size_t n) { return static_cast<size_t>(m_engine() % n); }
    int64_t Between(int64_t low, int64_t high) {
        // Inclusive on both ends: Between(5, 180) draws Below(176), which is 0..175, giving
        // 5..180; high must not be below low.
        return low + static_cast<int64_t>(Below(static_cast<size_t>(high - low + 1)));
    }
    // True for percent out of 100 draws, e.g. Chance(8) holds for rolls 0..7.
    bool Chance(size_t percent) { return Below(100) < percent; }
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::mt19937_64 m_engine;
};

struct Host {
    std::string_view Name;
    std::string_view Address;
    bool Https;
};

constexpr std::array<Host, 8> kHosts{{
    {"www.example.org", "93.184.216.34", true},
    {"cdn.example.net", "192.0.2.10", true},
    {"api.example.com", "198.51.100.23", true},
    {"static.example.com", "198.51.100.40", true},
    {"intranet.corp.example", "10.1.2.3", false},
    {"updates.example.org", "203.0.113.5", false},
    {"images.example.net", "192.0.2.77", true},
    {"telemetry.example.com", "203.0.113.99", true},
}};

struct Process {
    std::string_view Name;
    int32_t Is64Bit;
    std::string_view UserAgent;
};

constexpr std::array<Process, 5> kProcesses{{
    {"firefox", 1, "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"},
    {"chrome", 1, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)"},
    {"curl", 1, "curl/7.88.1"},
    {"updater", 0, "Updater/2.4"},
    {"python3", 1, "python-requests/2.28.1"},
}};

constexpr std::array<std::string_view, 3> kUsers{"alice", "bob", "svc-build"};

struct Resource {
    std::string_view Path;
    std::string_view ContentType;
    bool Text;
};

constexpr std::array<Resource, 10> kResources{{
    {"/", "text/html; charset=utf-8", true},
    {"/index.html", "text/html; charset=utf-8", true},
    {"/assets/app.js", "application/javascript", true},
    {"/assets/site.css", "text/css", true},
    {"/api/v1/items?page=2&limit=50", "application/json", true},
    {"/api/v1/user/profile", "application/json", true},
    {"/img/logo.png", "image/png", false},
    {"/img/photos/beach.jpg", "image/jpeg", false},
    {"/feed.xml", "application/rss+xml", true},
    {"/downloads/package.bin", "application/octet-stream", false},
}};

struct StatusLine {
    int Code;
    std::string_view Text;
    size_t Weight;
};

constexpr std::array<StatusLine, 8> kStatuses{{
    {200, "OK", 70},
    {204, "No Content", 3},
    {301, "Moved Permanently", 4},
    {302, "Found", 4},
    {304, "Not Modified", 8},
    {404, "Not Found", 6},
    {500, "Internal Server Error", 3},
    {503, "Service Unavailable", 2},
}};

// Weighted choice: the weights sum to 100, the roll walks the table subtracting each weight, e.g.
// roll 72 passes 200 (72 ≥ 70), leaves 2, and lands on 204 (2 < 3).
const StatusLine& PickStatus(Dice& dice) {
    size_t total = 0;
    for (const auto& s : kStatuses) total += s.Weight;
    size_t roll = dice.Below(total);
    for (const auto& s : kStatuses) {
        if (roll < s.Weight) return s;
        roll -= s.Weight;
    }
    // Unreachable while the roll is below the total; it only keeps every path returning.
    return kStatuses[0];
}

// Grows the body from random words until it is within a small margin of size, so the result ends
// near size but not exactly on it; size 0 still yields the opening and closing text.
std::string TextBody(Dice& dice, std::string_view contentType, size_t size) {
    static constexpr std::array<std::string_view, 6> kWords{"traffic",  "monitor", "request",
                                                            "response", "header",  "payload"};
    std::string body;
    if (contentType.starts_with("application/json")) {
        body = "[";
        // Each loop adds one object; it stops once fewer than 40 bytes remain before size, leaving
        // room for the last object and the closing bracket.
        for (size_t i = 0; body.size() + 40 < size; ++i) {
            body += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":\"" +
                    std::string(dice.Pick(kWords)) + "\"}";
        }
        return body + "]";
    }
    body = contentType.starts_with("text/html") ? "<!DOCTYPE html><html><body><p>" : "";
    while (body.size() + 20 < size) {
        body += dice.Pick(kWords);
        // About one word in ten ends a line, giving multi-line text.
        body += dice.Chance(10) ? "\n" : " ";
    }
    return body + (contentType.starts_with("text/html") ? "</p></body></html>\n" : "\n");
}

std::string BinaryBody(Dice& dice, std::string_view contentType, size_t size) {
    std::string body;
    // Only PNG and JPEG get a fixed leading byte run; the rest of the body, and all of any other
    // type, is random bytes up to exactly size.
    if (contentType == "image/png") {
        body.assign("\x89PNG\r\n\x1a\n", 8);
    } else if (contentType == "image/jpeg") {
        body.assign("\xff\xd8\xff\xe0", 4);
    }
    while (body.size() < size) body.push_back(static_cast<char>(dice.Below(256)));
    return body;
}

// A max of 0 means no limit: Capped(50000, 0) is 50000, Capped(50000, 20000) is 20000.
size_t Capped(size_t size, size_t max) { return max != 0 && size > max ? max : size; }

size_t BodySize(Dice& dice, size_t max) {
    // About 8 in 100 bodies start above 32768 bytes, so they need more than one record packet
    // unless the cap cuts them.
    if (dice.Chance(8)) return Capped(static_cast<size_t>(dice.Between(32769, 200000)), max);
    return Capped(static_cast<size_t>(dice.Between(200, 24000)), max);
}

ReplayTransaction Generate(Dice& dice, uint32_t id, int64_t& clock, size_t maxBody) {
    ReplayTransaction t;
    t.Id = id;
    const Host& host = dice.Pick(kHosts);
    const Process& process = dice.Pick(kProcesses);
    t.UserName = std::string(dice.Pick(kUsers));
    t.AppName = std::string(process.Name);
    t.Is64Bit = process.Is64Bit;
    t.IsClient = 1;
    t.IpAddr = std::string(host.Address) + (host.Https ? ":443" : ":80");

    // Start times advance, with bursts: several requests within milliseconds, then a pause.
    clock += dice.Chance(70) ? dice.Between(0, 15) : dice.Between(100, 3000);
    TransactionTimes& times = t.Times;
    times.SendFirst = 1;
    int64_t at = clock;
    // About a third of transactions skip the connect phase, leaving its times unset and send
    // starting at the clock itself.
    if (!dice.Chance(33)) {
        times.ConnectStart = at;
        at += dice.Between(5, host.Https ? 180 : 60);
        times.ConnectEnd = at;
    }

    if (dice.Chance(4)) {
        // The connect attempt ran into a refusal or a time-out.
        t.Failed = true;
        // A failure always gets a connect phase, even when the draw above skipped it, because the
        // connect attempt is what failed.
        times.ConnectStart = clock;
        // Half the failures end within 1..40 ms, the other half after a fixed 21000 ms.
        times.ConnectEnd = clock + (dice.Chance(50) ? dice.Between(1, 40) : 21000);
        return t;
    }

    const Resource& resource = dice.Pick(kResources);
    std::string method = "GET";
    std::string requestType;
    // Only API paths can carry a request body: 40 percent of them become POST (70 percent) or PUT
    // with a JSON body.
    if (resource.Path.starts_with("/api/") && dice.Chance(40)) {
        method = dice.Chance(70) ? "POST" : "PUT";
        requestType = "application/json";
    } else if (dice.Chance(3)) {
        method = dice.Chance(50) ? "HEAD" : "OPTIONS";
    }
    const std::string scheme = host.Https ? "https://" : "http://";
    t.Url = scheme + std::string(host.Name) + std::string(resource.Path);

    if (!requestType.empty()) {
        t.RequestBody = TextBody(dice, requestType, BodySize(dice, maxBody));
    }
    t.RequestHeader = method + " " + std::string(resource.Path) +
                      " HTTP/1.1\r\nHost: " + std::string(host.Name) +
                      "\r\nUser-Agent: " + std::string(process.UserAgent) +
                      "\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate\r\n";
    if (!requestType.empty()) {
        t.RequestHeader += "Content-Type: " + requestType +
                           "\r\nContent-Length: " + std::to_string(t.RequestBody.size()) + "\r\n";
    }
    t.RequestHeader += "\r\n";
    t.RequestContentSize = t.RequestDecompressedSize = static_cast<int32_t>(t.RequestBody.size());

    const StatusLine& status = PickStatus(dice);
    // HEAD requests and 204 and 304 responses carry no body.
    const bool hasBody = method != "HEAD" && status.Code != 204 && status.Code != 304;
    if (hasBody) {
        // Redirects and errors get a short body of 0..600 bytes, still under the cap.
        const size_t size =
            status.Code >= 300 ? Capped(static_cast<size_t>(dice.Between(0, 600)), maxBody)
                               : BodySize(dice, maxBody);
        // Responses with status 300 or above are always text, even when the resource is an image
        // or binary file.
        t.ResponseBody = resource.Text || status.Code >= 300
                             ? TextBody(dice, resource.ContentType, size)
                             : BinaryBody(dice, resource.ContentType, size);
    }
    // Text sent compressed: the wire size is a fraction of the body.
    const bool gzip = resource.Text && t.ResponseBody.size() > 1024;
    // The decompressed size is the body as generated; the wire size below is derived from it.
    t.ResponseDecompressedSize = static_cast<int32_t>(t.ResponseBody.size());
    t.ResponseContentSize =
        gzip ? t.ResponseDecompressedSize / static_cast<int32_t>(dice.Between(3, 6))
             : t.ResponseDecompressedSize;

    t.Status = std::to_string(status.Code);
    // Content-Length carries the wire size, not the decompressed one.
    t.ResponseHeader = "HTTP/1.1 " + t.Status + " " + std::string(status.Text) +
                       "\r\nServer: nginx\r\nContent-Type: " + std::string(resource.ContentType) +
                       "\r\nContent-Length: " + std::to_string(t.ResponseContentSize) + "\r\n";
    if (gzip) t.ResponseHeader += "Content-Encoding: gzip\r\n";
    if (status.Code == 301 || status.Code == 302) {
        t.ResponseHeader += "Location: " + scheme + std::string(host.Name) + "/\r\n";
    }
    t.ResponseHeader += "\r\n";

    times.SendStart = at;
    // Send and receive times grow with size: a 120000-byte request adds 2 ms to sending, a
    // 60000-byte wire response adds 3 ms to receiving.
    times.SendEnd = times.SendStart + dice.Between(0, 3) + t.RequestContentSize / 50000;
    times.ReceiveStart = times.SendEnd + dice.Between(5, 400);
    times.ReceiveEnd = times.ReceiveStart + dice.Between(0, 20) + t.ResponseContentSize / 20000;
    return t;
}

}  // namespace

// Ids run consecutively from FirstId, wrapping in 32 bits; the clock starts at StartMs and carries
// forward through the whole list.
std::vector<ReplayTransaction> GenerateTraffic(const TrafficOptions& options) {
    Dice dice(options.Seed);
    std::vector<ReplayTransaction> traffic;
    traffic.reserve(options.Count);
    int64_t clock = options.StartMs;
    for (size_t i = 0; i < options.Count; ++i) {
        traffic.push_back(Generate(dice, options.FirstId + static_cast<uint32_t>(i), clock,
                                   options.MaxBodySize));
    }
    return traffic;
}
