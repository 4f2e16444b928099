// The HTTP Submitter's sender against a server of the test's own on 127.0.0.1: what the server
// receives is compared byte for byte with what was composed; nothing leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpSubmit.h"
#include "loopback_server.h"

namespace {

std::string Reply(int status, const std::string& extra = "", const std::string& body = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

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
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeSubmitUrl(in), out) << in;
}

TEST(HttpSubmitHeaders, ContentLengthCountsTheBodyThatIsSent) {
    EXPECT_EQ(HeadersForBody("A: 1\r\nContent-Length: 99\r\ncontent-length:7\r\n\r\n", 13, true),
              "A: 1\r\nContent-Length: 13\r\n");
    EXPECT_EQ(HeadersForBody("A: 1\nB: 2", 0, false), "A: 1\r\nB: 2\r\n");
}

TEST(HttpSubmit, EachMethodArrivesAsComposed) {
    LoopbackServer server([](const std::string&, int) { return Reply(200, "", "ok"); });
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
    ASSERT_EQ(requests.size(), 5u);
    const char* lines[] = {"GET /path?q=1 HTTP/1.1\r\n", "POST /path?q=1 HTTP/1.1\r\n",
                           "PUT /path?q=1 HTTP/1.1\r\n", "DELETE /path?q=1 HTTP/1.1\r\n",
                           "PUT /path?q=1 HTTP/1.1\r\n"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].rfind(lines[i], 0), 0u) << requests[i];
        EXPECT_NE(requests[i].find("\r\nUser-Agent: Tracewell v7.2\r\n"), std::string::npos);
        EXPECT_NE(requests[i].find("\r\nX-Test: yes\r\n"), std::string::npos);
        // Nothing the user did not compose, beyond Host.
        EXPECT_EQ(requests[i].find("Accept:"), std::string::npos) << requests[i];
        EXPECT_EQ(requests[i].find("Expect:"), std::string::npos) << requests[i];
    }
}

TEST(HttpSubmit, TextAndFileMakeTheBodyAndContentLengthCountsBoth) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/ten.bin").toStdString();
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
    const std::string body = "a=1" + std::string("0123456\0\x01\xff", 10);
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), body);
    EXPECT_NE(received.find("\r\nContent-Length: 13\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("Content-Length: 3\r\n"), std::string::npos);
    EXPECT_NE(received.find("\r\nContent-Type: text/plain\r\n"), std::string::npos);

    // A named file that cannot be read stops the request before anything is sent.
    request.filePath = path + ".missing";
    const SubmitResult missing = SendSubmitRequest(request, Direct());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 1u);
}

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
    EXPECT_EQ(server.Requests()[2].rfind("GET /new HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpSubmit, ASilentServerTimesOutAndCancelEndsTheRequest) {
    std::atomic<bool> release{false};
    LoopbackServer server([&](const std::string&, int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Reply(200);
    });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url("/slow");
    SubmitOptions options = Direct();
    options.timeoutSec = 1;
    SubmitResult result = SendSubmitRequest(request, options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Error Code: 28"), std::string::npos) << result.error;

    std::atomic<bool> cancel{false};
    options.timeoutSec = 60;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    result = SendSubmitRequest(request, options, &cancel);
    canceller.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The request was cancelled.");
    release = true;
}

TEST(HttpSubmit, AnUnknownProxyModeFailsBeforeAnyConnection) {
    LoopbackServer server([](const std::string&, int) { return Reply(200); });
    SubmitRequest request;
    request.method = "GET";
    request.url = server.Url();
    SubmitOptions options = Direct();
    options.proxyMode = 5;
    EXPECT_FALSE(SendSubmitRequest(request, options).ok);
    EXPECT_TRUE(server.Requests().empty());
    // Mode 2 goes through the named proxy: here the loopback server plays it.
    options.proxyMode = 2;
    options.proxyServer = "127.0.0.1";
    options.proxyPort = server.Port();
    request.url = "http://example.invalid/through-proxy";
    EXPECT_TRUE(SendSubmitRequest(request, options).ok);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET http://example.invalid/through-proxy HTTP/1.1", 0), 0u);
}

}  // namespace
