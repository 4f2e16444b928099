// tw_console: attaches to the "data" channel as its reader and prints one line per transaction
// event, until interrupted. Useful with tw_replay to watch the feed without the desktop program.
#include <signal.h>

#include <cstdio>
#include <thread>

#include <windows.h>

#include "HttpReader.h"

namespace {

// Prints one line per event, with only the id, application, address, status or size it needs; the
// other arguments are ignored.
class PrintingSink final : public HttpReaderEvents {
public:
    void OnFiltered(uint32_t id, const std::string&, const std::string& app, int32_t, int32_t,
                    const std::string& ip) override {
        std::printf("%u filtered %s %s\n", id, app.c_str(), ip.c_str());
    }
    void OnConnectionStarted(uint32_t id, const std::string&, const std::string& app, int32_t,
                             int32_t, const std::string& ip, const TransactionTimes&) override {
        std::printf("%u connect %s %s\n", id, app.c_str(), ip.c_str());
    }
    void OnConnectionFinished(uint32_t id, const TransactionTimes& t) override {
        std::printf("%u finished %lld ms\n", id, static_cast<long long>(t.GetDurationMs()));
    }
    void OnConnectionFailed(uint32_t id, const TransactionTimes&) override {
        std::printf("%u failed\n", id);
    }
    void OnRequestHeader(uint32_t id, const std::string&, const std::string&, int32_t, int32_t,
                         const std::string&, const std::string& url, const std::string& header,
                         int32_t, int32_t, const TransactionTimes&) override {
        // Prints the header up to its first space, which is the method in a line such as "GET /
        // HTTP/1.1".
        std::printf("%u request %.*s %s\n", id, static_cast<int>(header.find(' ')), header.c_str(),
                    url.c_str());
    }
    void OnRequestContentPacket(uint32_t id, const uint8_t*, int32_t size) override {
        std::printf("%u request body %d bytes\n", id, size);
    }
    void OnResponseHeader(uint32_t id, const std::string& status, const std::string&, int32_t size,
                          int32_t, const TransactionTimes&) override {
        std::printf("%u response %s %d bytes\n", id, status.c_str(), size);
    }
    void OnResponseContentPacket(uint32_t id, const uint8_t*, int32_t size) override {
        std::printf("%u response body %d bytes\n", id, size);
    }
};

}  // namespace

int main() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The signals are blocked before the thread is created, so the thread inherits the mask and
    // sigwait, not a default handler, receives them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const DWORD mainThread = GetCurrentThreadId();
    std::thread([set, mainThread] {
        int sig = 0;
        sigwait(&set, &sig);
        // WM_QUIT makes GetMessageA return 0, which ends the loop below so reader.Stop still runs.
        PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
    }).detach();

    // The channel takes one reader, so a second one is refused before it can start.
    if (GetDataWriter()->IsReaderAttached()) {
        std::fprintf(stderr, "tw_console: another reader is attached\n");
        return 1;
    }
    PrintingSink sink;
    HttpReader reader;
    reader.Start(&sink);
    // The reader is only attached after Start, so a missing engine shows up here.
    if (!GetDataReader()->IsAttached()) {
        std::fprintf(stderr, "tw_console: no capture engine is running\n");
        return 1;
    }
    MSG msg;
    // The loop also ends when GetMessageA returns -1 on error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
        // Flushing after each message makes the lines appear at once when the output is piped.
        std::fflush(stdout);
    }
    reader.Stop();
    return 0;
}
