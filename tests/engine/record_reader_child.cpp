// A reader of the "data" channel for the engine tests: it starts as every reader of the system
// does (refusing when another reader is attached), prints one line per record it takes, and can
// be told to stop responding inside the hand-over of its Nth record, as a reader that is about to
// be killed would. With --hand-over it takes the records as the desktop program does: through
// HttpReader to its main thread, which sleeps on its queue's wake descriptor and drains the queue,
// taking the records of several slots in one go.
//
// Lines: "attached"; "<id> <kind> <length> <fnv1a of the data>" per record; "hanging <id> <kind>"
// when it stops responding (with --hand-over, followed by "queued" or "alone": whether a record of
// another slot waits behind the hung one). Exit 1 with a message on stderr when it cannot attach.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "HttpReader.h"
#include "QVNSharedMem.h"

namespace {

uint32_t Fnv1a(const uint8_t* p, int32_t n) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

class PrintingObserver final : public IQVNSharedMemReaderObserver {
public:
    explicit PrintingObserver(long hangAt) : m_hangAt(hangAt) {}
    // Held while the reader attaches, so that "attached" comes before any record line.
    std::mutex& Lock() { return m_mutex; }

    // Taken as one that does not wait, and finished before the call returns.
    bool OnRecordNoWait(ChannelRecord* r) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_count == m_hangAt) {
            std::printf("hanging %u %d\n", r->Id, r->Kind);
            std::fflush(stdout);
            for (;;) pause();
        }
        // Acknowledged before it is printed, under the lock: the engine offers several records
        // at once, and a record printed but not yet acknowledged when the hanging hand-over
        // gets the process killed would be offered again to the next reader.
        QVNSharedMemReader::FinishRecord(r);
        std::printf("%u %d %d %08x\n", r->Id, r->Kind, r->DataLength,
                    Fnv1a(r->Data, r->DataLength));
        std::fflush(stdout);
        return true;
    }
    void OnRecord(ChannelRecord* r) override { OnRecordNoWait(r); }

private:
    std::mutex m_mutex;
    long m_hangAt;
    long m_count = 0;
};

// The records as the GUI thread gets them, printed as PrintingObserver prints them; a header
// record's length is that of its payload, which its decoded fields give. The reader acknowledges
// each record once its handler has returned, so a record printed here is never offered to the
// next reader.
class PrintingSink final : public HttpReaderEvents {
public:
    explicit PrintingSink(long hangAt) : m_hangAt(hangAt) {}

    void OnFiltered(uint32_t id, const std::string& user, const std::string& app, int32_t,
                    int32_t, const std::string& ip) override {
        Print(id, 101, Strings({&user, &app, &ip}) + 8);
    }
    void OnConnectionStarted(uint32_t id, const std::string& user, const std::string& app,
                             int32_t, int32_t, const std::string& ip,
                             const TransactionTimes&) override {
        Print(id, 102, Strings({&user, &app, &ip}) + 8 + TransactionTimes::kSize);
    }
    void OnConnectionFinished(uint32_t id, const TransactionTimes&) override {
        Print(id, 103, TransactionTimes::kSize);
    }
    void OnConnectionFailed(uint32_t id, const TransactionTimes&) override {
        Print(id, 104, TransactionTimes::kSize);
    }
    void OnRequestHeader(uint32_t id, const std::string& user, const std::string& app, int32_t,
                         int32_t, const std::string& ip, const std::string& url,
                         const std::string& header, int32_t, int32_t,
                         const TransactionTimes&) override {
        Print(id, 105, Strings({&user, &app, &ip, &url, &header}) + 16 + TransactionTimes::kSize);
    }
    void OnRequestContentPacket(uint32_t id, const uint8_t* data, int32_t size) override {
        Print(id, 106, size, Fnv1a(data, size));
    }
    void OnResponseHeader(uint32_t id, const std::string& status, const std::string& header,
                          int32_t, int32_t, const TransactionTimes&) override {
        Print(id, 107, Strings({&status, &header}) + 8 + TransactionTimes::kSize);
    }
    void OnResponseContentPacket(uint32_t id, const uint8_t* data, int32_t size) override {
        Print(id, 108, size, Fnv1a(data, size));
    }

private:
    // Each string with its 4-byte count.
    static size_t Strings(std::initializer_list<const std::string*> strings) {
        size_t n = 0;
        for (const std::string* s : strings) n += 4 + s->size();
        return n;
    }
    void Print(uint32_t id, int kind, size_t length, uint32_t hash = 0) {
        if (++m_count == m_hangAt) {
            // Hangs once another slot's record waits in the queue behind this one, so that the
            // kill finds a batch half handled; "alone" when none came within 10 s.
            bool queued = false;
            for (int i = 0; i < 10000 && !queued; ++i) {
                queued = HIWORD(GetQueueStatus(QS_SENDMESSAGE)) != 0;
                if (!queued) usleep(1000);
            }
            std::printf("hanging %u %d %s\n", id, kind, queued ? "queued" : "alone");
            std::fflush(stdout);
            for (;;) pause();
        }
        std::printf("%u %d %zu %08x\n", id, kind, length, hash);
        std::fflush(stdout);
    }
    long m_hangAt;
    long m_count = 0;
};

// Drains the main thread's queue as the desktop program's event loop does.
[[noreturn]] void PumpLikeTheDesktop() {
    const int fd = TwGetThreadQueueWakeFd();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    long hangAt = 0;
    bool handOver = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hang-at") == 0 && i + 1 < argc) hangAt = std::atol(argv[++i]);
        if (std::strcmp(argv[i], "--hand-over") == 0) handOver = true;
    }
    if (GetDataWriter()->IsReaderAttached()) {
        std::fprintf(stderr, "reader: another reader is attached\n");
        return 1;
    }
    if (handOver) {
        static PrintingSink sink(hangAt);
        static HttpReader reader;
        reader.Start(&sink);
        if (!reader.IsAttached()) {
            std::fprintf(stderr, "reader: no capture engine is running\n");
            return 1;
        }
        std::printf("attached\n");
        std::fflush(stdout);
        PumpLikeTheDesktop();
    }
    static PrintingObserver observer(hangAt);
    {
        std::lock_guard<std::mutex> lock(observer.Lock());
        QVNSharedMemReader* reader = GetDataReaderFor(&observer);
        if (!reader->IsAttached()) {
            std::fprintf(stderr, "reader: no capture engine is running\n");
            return 1;
        }
        std::printf("attached\n");
        std::fflush(stdout);
    }
    for (;;) pause();
}
