// A reader of the "data" channel for the engine tests: it starts as every reader of the system
// does (refusing when another reader is attached), prints one line per record it takes, and can
// be told to stop responding inside the hand-over of its Nth record, as a reader that is about to
// be killed would.
//
// Lines: "attached"; "<id> <kind> <length> <fnv1a of the data>" per record; "hanging <id> <kind>"
// when it stops responding. Exit 1 with a message on stderr when it cannot attach.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

    void OnRecord(ChannelRecord* r) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_count == m_hangAt) {
            std::printf("hanging %u %d\n", r->Id, r->Kind);
            std::fflush(stdout);
            for (;;) pause();
        }
        // Acknowledged before it is printed, under the lock: the engine offers several records
        // at once, and a record printed but not yet acknowledged when the hanging hand-over
        // gets the process killed would be offered again to the next reader.
        QVNSharedMemReader::AcknowledgeEarly(r);
        std::printf("%u %d %d %08x\n", r->Id, r->Kind, r->DataLength,
                    Fnv1a(r->Data, r->DataLength));
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
    long m_hangAt;
    long m_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    long hangAt = 0;
    if (argc == 3 && std::strcmp(argv[1], "--hang-at") == 0) hangAt = std::atol(argv[2]);
    if (GetDataWriter()->IsReaderAttached()) {
        std::fprintf(stderr, "reader: another reader is attached\n");
        return 1;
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
