// The HTTP Submitter's sender against a server of the test's own on 127.0.0.1: what the server
// receives is compared byte for byte with what was composed; nothing leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpHelpersText.h"
#include "HttpSubmit.h"
#include "loopback_server.h"

namespace {

// Builds a whole HTTP/1.1 response: status line with the reason "X", a Content-Length equal to the
// body's byte count, Connection: close, then any extra header lines (each must end in CRLF), the
// blank line and the body. For example, Reply(200, "", "ok") gives Content-Length: 2 and the body
// "ok".
std::string Reply(int status, const std::string& extra = "", const std::string& body = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// The options every test starts from. The five-second timeout makes a stalled request fail the
// test in seconds rather than hang it.
SubmitOptions Direct() {
    SubmitOptions options;
    options.proxyMode = 1;  // no proxy from the environment may carry a loopback request away
    options.timeoutSec = 5;
    return options;
}

TEST(HttpSubmitUrl, TheSchemeAtTheStartDecides) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.org/a", "http://example.org/a"},
        {"HTTPS://example.org", "HTTPS://example.org"},
        {"http://example.org:443/", "http://example.org:443/"},
        {"https://example.org:8443/", "https://example.org:8443/"},
        // An https address inside the query does not make the request an https one.
        {"example.org/?next=https://x", "http://example.org/?next=https://x"},
        {"  example.org ", "http://example.org"},
    };
    // The input is streamed after a failed expectation, so the report names the case that broke.
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeSubmitUrl(in), out) << in;
}

// Every old Content-Length line is dropped, whatever its letter case, and one line with the real
// body size, 13, is appended after the other headers. The trailing blank line is dropped too. The
// second call shows bare LF line ends becoming CRLF, with no Content-Length added for a
// zero-length body when the third argument is false.
TEST(HttpSubmitHeaders, ContentLengthCountsTheBodyThatIsSent) {
    EXPECT_EQ(HeadersForBody("A: 1\r\nContent-Length: 99\r\ncontent-length:7\r\n\r\n", 13, true),
              "A: 1\r\nContent-Length: 13\r\n");
    EXPECT_EQ(HeadersForBody("A: 1\nB: 2", 0, false), "A: 1\r\nB: 2\r\n");
}

TEST(HttpSubmit, EachMethodArrivesAsComposed) {
    LoopbackServer server([](const std::string&, int) { return Reply(200, "", "ok"); });
    // The fifth method, " put ", checks that spaces around a method are trimmed and lower case is
    // raised, so it arrives as PUT like the third.
    for (const char* method : {"GET", "POST", "PUT", "DELETE", " put "}) {
        SubmitRequest request;
        request.method = method;
        request.url = server.Url("/path?q=1");
        request.headers = "User-Agent: Tracewell v7.2\r\nX-Test: yes\r\n";
        const SubmitResult result = SendSubmitRequest(request, Direct());
        EXPECT_TRUE(result.ok) << method << result.error;
        EXPECT_EQ(result.status, 200);
    }
    const auto requests = server.Requests();
    // ASSERT ends the test here if a request is missing, since the loop below pairs each request
    // with the expected line at the same index.
    ASSERT_EQ(requests.size(), 5u);
    const char* lines[] = {"GET /path?q=1 HTTP/1.1\r\n", "POST /path?q=1 HTTP/1.1\r\n",
                           "PUT /path?q=1 HTTP/1.1\r\n", "DELETE /path?q=1 HTTP/1.1\r\n",
                           "PUT /path?q=1 HTTP/1.1\r\n"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // rfind starting at 0 can only return 0 when the request begins with the expected text.
        // This checks that the method, path with query and version form the very first line.
        EXPECT_EQ(requests[i].rfind(lines[i], 0), 0u) << requests[i];
        EXPECT_NE(requests[i].find("\r\nUser-Agent: Tracewell v7.2\r\n"), std::string::npos);
        EXPECT_NE(requests[i].find("\r\nX-Test: yes\r\n"), std::string::npos);
        // Nothing the user did not compose, beyond Host.
        EXPECT_EQ(requests[i].find("Accept:"), std::string::npos) << requests[i];
        EXPECT_EQ(requests[i].find("Expect:"), std::string::npos) << requests[i];
    }
}

// The preset agent is used only when the user's headers have no User-Agent line or have one with
// an empty value. A line the user typed, in any letter case, wins and is sent as written.
TEST(HttpSubmit, TheUserAgentLineOrElseTheChosenPresets) {
    LoopbackServer server([](const std::string&, int) { return Reply(200, "", "ok"); });
    const struct {
        const char* headers;
        const char* sent;  // the one User-Agent line that must arrive
    } cases[] = {
        {"", "User-Agent: Preset/1.0"},
        {"X-Test: yes\r\n", "User-Agent: Preset/1.0"},
        {"User-Agent: \r\n", "User-Agent: Preset/1.0"},
        {"user-agent: Mine/2\r\n", "user-agent: Mine/2"},
    };
    for (const auto& c : cases) {
        SubmitRequest request;
        request.method = "GET";
        request.url = server.Url();
        request.agent = "Preset/1.0";
        request.headers = c.headers;
        EXPECT_TRUE(SendSubmitRequest(request, Direct()).ok);
    }
    const auto requests = server.Requests();
    // std::size of the case array keeps this count in step if a case is added.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string& r = requests[i];
        EXPECT_NE(r.find(std::string("\r\n") + cases[i].sent + "\r\n"), std::string::npos) << r;
        const std::string lower = LowerCase(r);
        // In the lowered request, the first and last "user-agent:" sit at the same position only
        // when the name occurs once. A preset line added beside the user's own would fail here.
        EXPECT_EQ(lower.find("user-agent:"), lower.rfind("user-agent:")) << "one line: " << r;
    }
}

TEST(HttpSubmit, CookiesAreKeptForLaterRequestsWhileTheOptionIsOn) {
    // A name of this run: the cookies live for the whole process.
    const std::string cookie = "tw" + std::to_string(getpid()) + "=1";
    // Only the first answer, index 0, sets the cookie. A Cookie line on the second request can
    // therefore come only from what the sender stored.
    LoopbackServer server([&](const std::string&, int index) {
        return index == 0 ? Reply(200, "Set-Cookie: " + cookie + "; Path=/\r\n") : Reply(200);
    });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url("/first");
    SubmitOptions on = Direct();
    on.cookies = true;
    ASSERT_TRUE(SendSubmitRequest(request, on).ok);
    request.url = server.Url("/second");
    ASSERT_TRUE(SendSubmitRequest(request, on).ok);
    // This third request uses options with cookies off, so the stored cookie must not be sent even
    // though it is still held.
    ASSERT_TRUE(SendSubmitRequest(request, Direct()).ok);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("\r\nCookie: " + cookie + "\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos)
        << "the option is off: " << requests[2];
}

TEST(HttpSubmit, TextAndFileMakeTheBodyAndContentLengthCountsBoth) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/ten.bin").toStdString();
    // The length argument makes the embedded NUL part of the ten bytes instead of ending the
    // literal. The file thus checks that binary bytes reach the server unchanged.
    std::ofstream(path, std::ios::binary) << std::string("0123456\0\x01\xff", 10);
    LoopbackServer server([](const std::string&, int) { return Reply(201); });
    SubmitRequest request;
    request.method = "POST";
    request.url = server.Url("/upload");
    // The text alone was counted here; the body holds the file as well.
    request.headers = "Content-Type: text/plain\r\nContent-Length: 3\r\n";
    request.content = "a=1";
    request.filePath = path;
    const SubmitResult result = SendSubmitRequest(request, Direct());
    ASSERT_TRUE(result.ok) << result.error;
    const std::string received = server.Requests().at(0);
    // The expected body is the text followed by the file: 3 + 10 = 13 bytes. That is the
    // Content-Length checked two lines down, replacing the composed 3.
    const std::string body = "a=1" + std::string("0123456\0\x01\xff", 10);
    // Everything after the first blank line is the body.
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), body);
    EXPECT_NE(received.find("\r\nContent-Length: 13\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("Content-Length: 3\r\n"), std::string::npos);
    EXPECT_NE(received.find("\r\nContent-Type: text/plain\r\n"), std::string::npos);

    // A named file that cannot be read stops the request before anything is sent.
    request.filePath = path + ".missing";
    const SubmitResult missing = SendSubmitRequest(request, Direct());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos);
    // The count staying at 1 shows the failed request never reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A reply of any status, 404 included, counts as ok with its status reported. The HEAD reply
// announces 500 bytes but sends none, and the 304 has no Content-Length at all; both must still
// finish as ok.
TEST(HttpSubmit, AnyCompleteReplyIsASuccess) {
    LoopbackServer server([](const std::string& request, int) {
        if (request.rfind("HEAD", 0) == 0)
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n");
        if (request.find("/204") != std::string::npos) return Reply(204);
        if (request.find("/304") != std::string::npos)
            return std::string("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
        return Reply(404, "", "missing");
    });
    const std::vector<std::tuple<const char*, std::string, long>> cases = {
        {"HEAD", "/", 200}, {"GET", "/204", 204}, {"GET", "/304", 304}, {"GET", "/404", 404}};
    for (const auto& [method, path, status] : cases) {
        SubmitRequest request;
        request.method = method;
        request.url = server.Url(path);
        const SubmitResult result = SendSubmitRequest(request, Direct());
        EXPECT_TRUE(result.ok) << method << " " << path << ": " << result.error;
        EXPECT_EQ(result.status, status) << method << " " << path;
    }
}

// Without followRedirects, the 302 is the result and one request is made. With it, the Location
// /new is fetched as well, bringing the server's total to three: the first /old, the repeated /old
// and the /new.
TEST(HttpSubmit, RedirectsAreFollowedOnlyWhenChosen) {
    LoopbackServer server([](const std::string& request, int) {
        if (request.find("GET /old") == 0) return Reply(302, "Location: /new\r\n");
        return Reply(200, "", "new");
    });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url("/old");
    SubmitResult result = SendSubmitRequest(request, Direct());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(server.Requests().size(), 1u);
    SubmitOptions follow = Direct();
    follow.followRedirects = true;
    result = SendSubmitRequest(request, follow);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    ASSERT_EQ(server.Requests().size(), 3u);
    // Index 2 is the followed request, which must be a GET of the path named in Location.
    EXPECT_EQ(server.Requests()[2].rfind("GET /new HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpSubmit, ASilentServerTimesOutAndCancelEndsTheRequest) {
    std::atomic<bool> release{false};
    // The handler loops until release is set, so no answer comes while the sender waits.
    LoopbackServer server([&](const std::string&, int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Reply(200);
    });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url("/slow");
    SubmitOptions options = Direct();
    // One second keeps the first wait short; the server cannot answer within it.
    options.timeoutSec = 1;
    SubmitResult result = SendSubmitRequest(request, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Error Code: 28"), std::string::npos) << result.error;

    std::atomic<bool> cancel{false};
    // With 60 seconds, only the cancel flag, set by the other thread after 300 ms, can end the
    // second request in time. That is why the exact cancel message is expected.
    options.timeoutSec = 60;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    // The flag is passed by pointer, so the sender must notice it change while it is already
    // waiting.
    result = SendSubmitRequest(request, options, &cancel);
    canceller.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The request was cancelled.");
    // Lets the blocked handler return before the server goes out of scope.
    release = true;
}

TEST(HttpSubmit, AnUnknownProxyModeFailsBeforeAnyConnection) {
    LoopbackServer server([](const std::string&, int) { return Reply(200); });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url();
    SubmitOptions options = Direct();
    // Mode 5 is not a known mode, so the call fails. The empty request list then shows that no
    // connection was made.
    options.proxyMode = 5;
    EXPECT_FALSE(SendSubmitRequest(request, options).ok);
    EXPECT_TRUE(server.Requests().empty());
    // Mode 2 goes through the named proxy: here the loopback server plays it.
    options.proxyMode = 2;
    options.proxyServer = "127.0.0.1";
    options.proxyPort = server.Port();
    // A name under the reserved .invalid domain cannot resolve, so success means the request went
    // to the proxy. Through a proxy, the request line carries the whole URL rather than only the
    // path.
    request.url = "http://example.invalid/through-proxy";
    EXPECT_TRUE(SendSubmitRequest(request, options).ok);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET http://example.invalid/through-proxy HTTP/1.1", 0), 0u);
}

// A TLS server of the test's own: a self-signed certificate made here and openssl's test server,
// which answers any GET with a page. Nothing leaves the machine.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        const std::string cert = dir_.filePath("cert.pem").toStdString();
        const std::string key = dir_.filePath("key.pem").toStdString();
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                                 key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        port_ = FreePort();
        pid_ = fork();
        if (pid_ == 0) {
            const std::string accept = "127.0.0.1:" + std::to_string(port_);
            execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert",
                   cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            // _exit ends the child if exec fails without running the parent's destructors or exit
            // handlers, such as the one that removes the temporary directory.
            _exit(127);
        }
        // Ready once it accepts a connection.
        for (int i = 0; i < 200 && !ready_; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ready_ = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    // SIGTERM stops the child and waitpid reaps it, so no zombie outlives the test. pid_ stays -1
    // when no child was forked.
    ~SelfSignedTlsServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The
    // socket is closed so s_server can bind the same number.
    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        close(s);
        return ntohs(a.sin_port);
    }
    // Holds the key and certificate files until the server object is destroyed.
    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Direct leaves ignoreCertErrors off, so the first request must fail with status 0 and an error
// text. The second, with the option on, must get the page with status 200.
TEST(HttpSubmit, ASelfSignedCertificateIsRefusedUnlessTheUserChoosesToIgnoreIt) {
    SelfSignedTlsServer server;
    ASSERT_TRUE(server.Ready()) << "openssl could not make a certificate or serve it";
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url();
    SubmitOptions options = Direct();
    const SubmitResult refused = SendSubmitRequest(request, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.empty());

    options.ignoreCertErrors = true;
    const SubmitResult accepted = SendSubmitRequest(request, options);
    EXPECT_TRUE(accepted.ok) << accepted.error;
    EXPECT_EQ(accepted.status, 200);
}

}  // namespace
