#include "PacketBlocks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace {

std::atomic<int64_t> g_mappedBytes{0};

// Room a block file leaves free on its disk, so that a long capture does not take the last of
// it from every other program (and from the session file the user may want to save).
constexpr uint64_t kKeepFree = uint64_t{256} << 20;

constexpr const char* kLeftoverPrefix = "body-";

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SystemError(const char* what, const std::string& folder, int error) {
    return std::string(what) + " " + folder + ": " + std::strerror(error);
}

// Writes size zero bytes at the start of fd: 0, or the errno of the failure.
int WriteZeros(int fd, size_t size) {
    // A write at a time goes into page-cache pieces of its own size: small enough that a view
    // reading one packet of a block that left resident memory maps a few pages around it back
    // in, not the whole block, as a single write of the block's size made it.
    static const std::array<char, 64 * 1024> zeros{};
    size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, zeros.data(), std::min(zeros.size(), size - done),
                                       static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        done += static_cast<size_t>(written);
    }
    return 0;
}

// A file for one block in folder, its space reserved; -1 with error set when there is none.
int ReservedFile(const std::string& folder, size_t size, std::string& error) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) == 0 &&
        static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < size + kKeepFree) {
        error = SystemError("Not enough free disk space in", folder, ENOSPC);
        return -1;
    }
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a named one that loses its name at once.
        std::string name = folder + "/" + kLeftoverPrefix + std::to_string(getpid()) + "-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) {
        error = SystemError("Cannot create a file in", folder, errno);
        return -1;
    }
    // Every page's disk space now, so that no write to the mapping can find the disk full.
    if (const int failed = posix_fallocate(fd, 0, static_cast<off_t>(size))) {
        close(fd);
        error = SystemError("Cannot reserve disk space in", folder, failed);
        return -1;
    }
    // Zeros written through the file put the block's pages into the page cache as a write
    // does; faulted in through the mapping from reserved but unwritten space, each page was
    // first read in as zeros and then made writable, which cost the helper that prepares
    // blocks two and a half times the processor time (more than a restore's reader took to
    // fill them, so that the reader met blocks not ready and faulted them in itself) and
    // letting them go again twice as much.
    if (const int failed = WriteZeros(fd, size)) {
        close(fd);
        error = SystemError("Cannot write a block file in", folder, failed);
        return -1;
    }
    return fd;
}

// Unmapping a block frees its pages, and a file-backed block's unmapping frees its file, for
// which the kernel first waits until none of the file's pages is still being written out. After
// a long capture that adds up to seconds, spent by whichever thread let go of the last packets:
// the GUI thread, in a Clear. A thread of its own unmaps instead; where none can be had (or in a
// child made by fork, which has no copy of it), the caller unmaps as before.
//
// The same thread lets the blocks the allocator is done with leave resident memory: for blocks
// just written that costs much (each dirty page noted on its file, the other processors'
// address caches flushed; a fifth of a restore's reading time), which the thread that fills
// them, the GUI thread in a capture and the reader in a restore, need not wait for; the helper
// that prepares blocks has about as much to do as that thread already.
class Unmapper final {
public:
    using Work = void (*)(void* block) noexcept;

    // Never destroyed: packets may still be let go of while static objects are destroyed.
    static Unmapper& Instance() {
        static Unmapper* const instance = new Unmapper();
        return *instance;
    }

    void Unmap(void* block) noexcept { Later(block, UnmapNow); }

    // work(block) on the thread, or here where there is none.
    void Later(void* block, Work work) noexcept {
        if (Queue(block, work)) return;
        work(block);
    }

    void Finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_owner != getpid()) return;
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    struct Job {
        void* Block;
        Work Do;
    };

    static void UnmapNow(void* block) noexcept {
        munmap(block, PacketBlocks::kBlockSize);
        g_mappedBytes.fetch_sub(static_cast<int64_t>(PacketBlocks::kBlockSize),
                                std::memory_order_relaxed);
    }

    bool Queue(void* block, Work work) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            if (m_owner == 0 && !m_noThread) {
                std::thread([this] { Loop(); }).detach();
                m_owner = getpid();
            }
            if (m_owner != getpid()) return false;
            m_queue.push_back(Job{block, work});
        } catch (const std::exception&) {
            // No thread to be had (and none is tried for again), or no room in the queue.
            if (m_owner == 0) m_noThread = true;
            return false;
        }
        m_wake.notify_one();
        return true;
    }

    void Loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<Job> batch;
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            batch.swap(m_queue);
            m_busy = true;
            lock.unlock();
            // A job may queue another (a retired block's last hold unmaps it): that one waits
            // for the next round.
            for (const Job& job : batch) job.Do(job.Block);
            batch.clear();
            lock.lock();
            m_busy = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<Job> m_queue;  // guarded by m_mutex
    bool m_busy = false;       // guarded by m_mutex
    pid_t m_owner = 0;         // the process whose thread unmaps; guarded by m_mutex
    bool m_noThread = false;   // starting the thread failed; guarded by m_mutex
};

}  // namespace

struct PacketBlocks::Block {
    // One per packet in the block, and one while a PacketBlocks allocates from it.
    std::atomic<uint32_t> Holds{1};
    bool FileBacked = false;
};

// The head stays inside the alignment of the first packet.
static_assert(sizeof(std::atomic<uint32_t>) <= 16);
static constexpr size_t kHeadSize = 16;
static constexpr size_t kAlign = 16;

PacketBlocks::PacketBlocks(bool prepare, size_t ahead)
    : m_prepare(prepare), m_ahead(std::max<size_t>(ahead, 1)) {}

PacketBlocks::~PacketBlocks() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_preparer.joinable()) m_preparer.join();
    for (const Ready& ready : m_ready) Unhold(ready.Made);
    if (m_current != nullptr) Done(m_current);
    for (size_t i = 0; i < m_tailCount; ++i) Done(m_tails[i].Owner);
}

void PacketBlocks::SetFolder(const std::string& folder) {
    // A file size limit below a block would make the reservation a fatal signal instead of
    // the failure it reports.
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
}

std::string PacketBlocks::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void PacketBlocks::RemoveLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const size_t prefix = std::strlen(kLeftoverPrefix);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix, kLeftoverPrefix) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
        // A file of a program still running is about to lose its name anyway.
        if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

PacketBlocks::Block* PacketBlocks::MapBlock(const std::string& folder, bool touch,
                                            std::string& error) noexcept {
    void* memory = MAP_FAILED;
    if (folder.empty()) {
        memory =
            mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) error = SystemError("Cannot map memory for", "bodies", errno);
    } else {
        try {
            const int fd = ReservedFile(folder, kBlockSize, error);
            if (fd < 0) return nullptr;
            memory = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) error = SystemError("Cannot map a file in", folder, errno);
            close(fd);  // the mapping keeps the file
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
            return nullptr;
        }
    }
    if (memory == MAP_FAILED) return nullptr;
    g_mappedBytes.fetch_add(static_cast<int64_t>(kBlockSize), std::memory_order_relaxed);
    if (touch && madvise(memory, kBlockSize, MADV_POPULATE_WRITE) != 0) {
        // A kernel without the one call that faults every page in: a write per page makes the
        // kernel give the page now, on this thread, a trap each.
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        auto* bytes = static_cast<volatile char*>(memory);
        for (size_t at = 0; at < kBlockSize; at += page) bytes[at] = 0;
    }
    Block* block = new (memory) Block();
    block->FileBacked = !folder.empty();
    return block;
}

void PacketBlocks::Retire(Block* block) const noexcept {
    if (!block->FileBacked || m_keepResident)
        Unhold(block);
    else
        LetGo(block);
}

void PacketBlocks::LetGo(Block* block) noexcept {
    // The allocator's hold goes with the work, so the block stays mapped until it is done.
    Unmapper::Instance().Later(block, [](void* retired) noexcept {
        auto* held = static_cast<Block*>(retired);
        // Its packets stay readable: the pages leave the process, not the file, and come back
        // from the page cache (or the disk) when a view reads them. The first page, which
        // holds the count of holds, stays: every packet let go of writes to it, and a write
        // to a page that left maps the whole piece of the page cache around it back in.
        static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        if (held->Holds.load(std::memory_order_acquire) > 1)
            madvise(reinterpret_cast<char*>(held) + page, kBlockSize - page, MADV_DONTNEED);
        Unhold(held);
    });
}

void PacketBlocks::Done(Block* block) noexcept {
    if (m_retireQueue != nullptr && block->FileBacked && !m_keepResident)
        m_retireQueue->Retire(block);
    else
        Retire(block);
}

void PacketBlocks::RetireBlock(const void* block) noexcept {
    auto* done = static_cast<Block*>(const_cast<void*>(block));
    if (done->FileBacked)
        LetGo(done);
    else
        Unhold(done);
}

void PacketBlocks::LeaveResident(const void* block) noexcept {
    auto* held = static_cast<const Block*>(block);
    if (held != nullptr && held->FileBacked)
        madvise(const_cast<Block*>(held), kBlockSize, MADV_DONTNEED);
}

void PacketBlocks::Unhold(Block* block) noexcept {
    if (block->Holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~Block();
    Unmapper::Instance().Unmap(block);
}

void PacketBlocks::FinishUnmapping() { Unmapper::Instance().Finish(); }

void PacketBlocks::PrepareLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_ready.size() < m_ahead; });
        if (m_stopping) return;
        const std::string folder = m_folder;
        const uint64_t failuresBefore = m_failures;
        lock.unlock();
        std::string error;
        Block* block = MapBlock(folder, true, error);
        if (block != nullptr && s_madeAheadForTest != nullptr) s_madeAheadForTest();
        lock.lock();
        if (block == nullptr) {
            // Out of address space, memory or disk: the allocating thread maps for itself
            // meanwhile (and reports what it meets).
            m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
            continue;
        }
        m_ready.push_back(Ready{block, failuresBefore});
    }
}

PacketBlocks::Block* PacketBlocks::NextBlock() {
    if (m_prepare) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_preparer.joinable()) {
            try {
                m_preparer = std::thread([this] { PrepareLoop(); });
            } catch (const std::system_error&) {
                // No thread to be had: blocks are mapped on this thread.
            }
        }
        if (!m_ready.empty()) {
            const Ready ready = m_ready.front();
            m_ready.erase(m_ready.begin());
            // A block still being made when the disk filled says nothing about the room now:
            // the failure goes on until one begun after it is made.
            if (ready.FailuresBefore == m_failures) m_error.clear();
            Block* block = ready.Made;
            lock.unlock();
            m_wake.notify_one();
            return block;
        }
        lock.unlock();
        m_wake.notify_one();
    }
    if (m_retryAfterNs != 0 && SteadyNs() < m_retryAfterNs) return nullptr;
    std::string error;
    Block* block = MapBlock(m_folder, false, error);
    m_retryAfterNs = block == nullptr && FileBacked() ? SteadyNs() + 1'000'000'000 : 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (block == nullptr) ++m_failures;
    m_error = std::move(error);
    return block;
}

void* PacketBlocks::Allocate(size_t bytes, uint32_t& offset) {
    if (bytes == 0 || bytes > kMaxAllocation) return nullptr;
    const size_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (m_current == nullptr || kBlockSize - m_used < rounded) {
        // Earlier blocks' tails take what fits in them: a large packet that starts a new block
        // would otherwise leave up to its own size unused behind it, block after block.
        for (size_t i = 0; i < m_tailCount; ++i) {
            if (kBlockSize - m_tails[i].Used >= rounded)
                return Carve(m_tails[i].Owner, m_tails[i].Used, rounded, offset);
        }
        Block* next = NextBlock();
        if (next == nullptr) return nullptr;
        if (m_current != nullptr) KeepTail(m_current, m_used);
        m_current = next;
        m_used = kHeadSize;
    }
    return Carve(m_current, m_used, rounded, offset);
}

void PacketBlocks::KeepTail(Block* block, size_t used) {
    if (kBlockSize - used < kMinTail) {
        Done(block);
        return;
    }
    if (m_tailCount == m_tails.size()) {
        // Full: the one with the least room left goes.
        size_t fullest = 0;
        for (size_t i = 1; i < m_tailCount; ++i)
            if (m_tails[i].Used > m_tails[fullest].Used) fullest = i;
        Done(m_tails[fullest].Owner);
        m_tails[fullest] = m_tails[--m_tailCount];
    }
    m_tails[m_tailCount++] = Tail{block, used};
}

void* PacketBlocks::Carve(Block* block, size_t& used, size_t rounded, uint32_t& offset) {
    block->Holds.fetch_add(1, std::memory_order_relaxed);
    offset = static_cast<uint32_t>(used);
    void* memory = reinterpret_cast<char*>(block) + used;
    used += rounded;
    return memory;
}

void PacketBlocks::Release(void* memory, uint32_t offset) noexcept {
    Unhold(reinterpret_cast<Block*>(static_cast<char*>(memory) - offset));
}

int64_t PacketBlocks::MappedBytes() noexcept {
    return g_mappedBytes.load(std::memory_order_relaxed);
}
