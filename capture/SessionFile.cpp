#include "SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Archive.h"
#include "PacketBlocks.h"

namespace {

// The smallest item record: ten empty strings, three integers, an empty string, two integers,
// an empty string, an integer, the timing block, then per side two empty strings, two integers
// and an empty packet list.
constexpr uint64_t kMinRecordSize = 10 + 4 + 1 + 4 + 4 + 1 + 4 + 80 + 2 * (1 + 1 + 4 + 4 + 4);

// How often the progress callback hears from a load or a save.
constexpr size_t kProgressStep = 256;

// Body blocks a helper keeps faulted in ahead of the reader (32 MB): a file in the page cache
// fills memory faster than the live capture the default number is meant for. Below this file
// size the default serves, so that a small session does not fault in more than it holds.
constexpr size_t kBlocksAheadOfReader = 16;
constexpr uint64_t kManyBlocksFrom = 64 << 20;

bool WriteHeader(Archive& a, const SessionFileHeader& h) {
    return a.WriteInt32(kSessionMagic) && a.WriteInt32(kSessionVersion) &&
           a.WriteUInt32(h.ItemCount) && a.WriteInt32(h.FilteredCount) &&
           a.WriteInt32(h.BytesSent) && a.WriteInt32(h.BytesReceived) &&
           a.WriteUInt64(static_cast<uint64_t>(h.FirstTime)) &&
           a.WriteUInt64(static_cast<uint64_t>(h.LastTime)) && a.WriteInt32(h.TreeMode);
}

// Bytes from the stream's position to its end, or nothing for a stream that cannot seek.
std::optional<uint64_t> RemainingBytes(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in) {
        in.clear();
        in.seekg(here);
        return std::nullopt;
    }
    return static_cast<uint64_t>(end - here);
}

// Reading a body brings its block's pages into the process, and a save reads every body: after
// a long capture, gigabytes of file pages that system monitors count as the program's. The
// blocks that the last items' bodies lie in let them go again, a batch at a time so that a
// block shared by many items is not dropped once for each.
class ReadBlocks final {
public:
    void Add(const HttpItem& item) {
        item.RequestContent.CollectBlocks(m_blocks);
        item.ResponseContent.CollectBlocks(m_blocks);
    }
    void LeaveResident() {
        std::sort(m_blocks.begin(), m_blocks.end());
        m_blocks.erase(std::unique(m_blocks.begin(), m_blocks.end()), m_blocks.end());
        for (const void* block : m_blocks) PacketBlocks::LeaveResident(block);
        m_blocks.clear();
    }

private:
    std::vector<const void*> m_blocks;
};

// Up to n bytes of fd at offset into into, fewer only where the file ends (or cannot be read)
// first. Reads of a gigabyte at most each, as the kernel takes no more in one call anyway.
size_t ReadFully(int fd, char* into, size_t n, uint64_t offset) noexcept {
    size_t got = 0;
    while (got < n) {
        const size_t want = std::min<size_t>(n - got, size_t{1} << 30);
        const ssize_t read = pread(fd, into + got, want, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    return got;
}

// A session file read in order by a thread of its own, a few chunks ahead of the loader, which
// then takes its bytes from memory: read in the loader's small pieces, the file cost it a system
// call and the kernel's copy for every few kilobytes, about a third of its time. A chunk the
// thread has not begun when the loader needs it (a busy machine gave the thread no processor) the
// loader reads itself rather than wait. Seeks forward (past what a BodyReads thread reads) pass
// over what was read; any other seek starts the reading again from there. Where no thread can be
// had, the file is read by offset at each call.
class FileReadAhead final : public std::streambuf {
public:
    FileReadAhead(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileReadAhead() override { StopReading(); }
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize got = 0;
        if (n > 0 && gptr() < egptr()) {  // the byte underflow left
            *s = *gptr();
            gbump(1);
            got = 1;
        }
        if (!m_started) Start();
        if (!m_reader.joinable()) return got + ReadAt(s + got, n - got);
        while (got < n) {
            const char* bytes = nullptr;
            size_t available = Available(bytes);
            if (available == 0) break;
            const size_t take = static_cast<size_t>(
                std::min<uint64_t>(available, static_cast<uint64_t>(n - got)));
            std::memcpy(s + got, bytes, take);
            got += static_cast<std::streamsize>(take);
            m_position += take;
        }
        return got;
    }
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        char c = 0;
        if (xsgetn(&c, 1) != 1) return traits_type::eof();
        m_one = c;
        setg(&m_one, &m_one, &m_one + 1);
        return traits_type::to_int_type(c);
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        const auto current = static_cast<off_type>(m_position) - (egptr() - gptr());
        const off_type base = dir == std::ios::beg   ? 0
                              : dir == std::ios::cur ? current
                                                     : static_cast<off_type>(m_size);
        if (off < -base || off > std::numeric_limits<off_type>::max() - base)
            return pos_type(off_type(-1));
        const auto target = static_cast<uint64_t>(base + off);
        setg(nullptr, nullptr, nullptr);
        if (m_reader.joinable() && target >= m_position) {
            Pass(target - m_position);
        } else {
            // Back, or before the reading began: it begins (again) from there.
            StopReading();
            m_position = target;
        }
        return pos_type(base + off);
    }
    pos_type seekpos(pos_type position, std::ios::openmode which) override {
        return seekoff(off_type(position), std::ios::beg, which);
    }

private:
    static constexpr size_t kChunk = 256 * 1024;
    static constexpr size_t kChunks = 8;

    // Up to n bytes at m_position, for where no thread reads ahead.
    std::streamsize ReadAt(char* s, std::streamsize n) {
        const size_t want = m_position >= m_size
                                ? 0
                                : static_cast<size_t>(std::min<uint64_t>(
                                      static_cast<uint64_t>(n), m_size - m_position));
        const size_t got = ReadFully(m_fd, s, want, m_position);
        m_position += got;
        return static_cast<std::streamsize>(got);
    }

    void Start() {
        m_started = true;
        m_from = m_position;
        m_readyChunk = 0;
        m_next = 0;
        m_released = 0;
        m_shortChunk = kNone;
        m_stopping = false;
        m_slotChunk.fill(kNone);
        try {
            if (!m_chunks) m_chunks = std::make_unique<char[]>(kChunk * kChunks);
            m_reader = std::thread([this] { ReadLoop(); });
        } catch (const std::exception&) {
            // No memory or no thread: read by offset.
        }
    }
    void StopReading() {
        if (m_reader.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stopping = true;
            }
            m_room.notify_one();
            m_reader.join();
        }
        m_started = false;
    }
    // Reads chunk into its slot, unlocked: whoever claimed it (m_next) is the only one to.
    size_t ReadChunk(uint64_t chunk) {
        const uint64_t at = m_from + chunk * kChunk;
        if (at >= m_size) return 0;
        return ReadFully(m_fd, m_chunks.get() + (chunk % kChunks) * kChunk,
                         static_cast<size_t>(std::min<uint64_t>(kChunk, m_size - at)), at);
    }
    // Called with m_mutex held, after ReadChunk.
    void ChunkRead(uint64_t chunk, size_t length) {
        m_lengths[chunk % kChunks] = length;
        m_slotChunk[chunk % kChunks] = chunk;
        if (length < kChunk) m_shortChunk = std::min(m_shortChunk, chunk);
    }
    void ReadLoop() {
        for (;;) {
            uint64_t chunk = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_room.wait(lock, [&] {
                    return m_stopping || m_next > m_shortChunk || m_next < m_released + kChunks;
                });
                if (m_stopping || m_next > m_shortChunk) return;
                chunk = m_next++;
            }
            const size_t length = ReadChunk(chunk);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ChunkRead(chunk, length);
            }
            m_ready.notify_one();
        }
    }
    // The bytes of the chunk under m_position that are read already (0: the file ends here).
    size_t Available(const char*& bytes) {
        for (;;) {
            const uint64_t chunk = (m_position - m_from) / kChunk;  // never behind m_released
            if (chunk + 1 != m_readyChunk && !Await(chunk)) return 0;
            const size_t within = static_cast<size_t>((m_position - m_from) % kChunk);
            const size_t length = m_lengths[chunk % kChunks];
            if (within < length) {
                bytes = m_chunks.get() + (chunk % kChunks) * kChunk + within;
                return length - within;
            }
            if (length < kChunk) return 0;  // the last chunk, and past its end
        }
    }
    // Makes chunk the loader's current one: read by the thread, or here when the thread has not
    // begun it. False past the end of the file.
    bool Await(uint64_t chunk) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (chunk > m_released) {
            // Done with the chunks before: the reader may fill their slots again.
            m_released = chunk;
            m_room.notify_one();
        }
        if (chunk > m_shortChunk) return false;
        if (m_next == chunk) {
            m_next = chunk + 1;
            lock.unlock();
            const size_t length = ReadChunk(chunk);
            lock.lock();
            ChunkRead(chunk, length);
        } else {
            m_ready.wait(lock, [&] { return m_slotChunk[chunk % kChunks] == chunk; });
        }
        m_readyChunk = chunk + 1;
        return true;
    }
    // Moves on by n bytes without taking them.
    void Pass(uint64_t n) { m_position += n; }

    static constexpr uint64_t kNone = UINT64_MAX;
    const int m_fd;
    const uint64_t m_size;
    uint64_t m_position = 0;  // of the next byte the loader takes
    char m_one = 0;
    bool m_started = false;
    // The reading ahead: chunk k holds the file from m_from + k * kChunk, in slot k % kChunks.
    std::unique_ptr<char[]> m_chunks;
    uint64_t m_from = 0;
    uint64_t m_readyChunk = 0;  // the loader's current chunk + 1, read into its slot
    std::mutex m_mutex;
    std::condition_variable m_room;   // the reader waits for a slot
    std::condition_variable m_ready;  // the loader waits for a chunk
    // Guarded by m_mutex:
    std::array<size_t, kChunks> m_lengths{};
    std::array<uint64_t, kChunks> m_slotChunk{};  // the chunk each slot holds, read; kNone
    uint64_t m_next = 0;            // the next chunk to claim for reading
    uint64_t m_released = 0;        // chunks the loader is done with
    uint64_t m_shortChunk = kNone;  // the first chunk that came short: the file ends in it
    bool m_stopping = false;
    std::thread m_reader;
};

// Reads the long bodies of a session on a thread of its own, while the loader goes on parsing:
// the bodies are most of a session's bytes, and copying them was most of the loader's time.
// The blocks the loader is done with pass through here too, after the reads into them, so
// that they leave resident memory with their bytes in. Where no thread can be had, each read
// and each block is done with at once.
class BodyReads final : public LaterReads, public PacketBlocks::RetireQueue {
public:
    BodyReads(int fd, uint64_t size) : m_fd(fd), m_size(size) {
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
        }
    }
    ~BodyReads() {
        Hand();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        for (const Job& job : m_queue) Do(job, false);  // what a failed hand-over left
    }
    BodyReads(const BodyReads&) = delete;
    BodyReads& operator=(const BodyReads&) = delete;

    bool ReadLater(void* data, size_t size, uint64_t offset) override {
        if (offset > m_size || size > m_size - offset) return false;
        return Add(Job{data, size, offset, nullptr});
    }
    void Retire(const void* block) noexcept override {
        if (!Add(Job{nullptr, 0, 0, block})) PacketBlocks::RetireBlock(block);
    }

    // Waits for every read so far; false when one came short (the file shrank meanwhile).
    bool Finish() {
        Hand();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
        return !m_failed && !m_failedHere;
    }
    // Drops the reads not begun and waits for the one under way: before the packets go.
    void Stop() {
        std::erase_if(m_local, [](const Job& job) { return job.Retired == nullptr; });
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dropReads = true;
        }
        Finish();
    }

private:
    struct Job {
        void* Data;
        size_t Size;
        uint64_t Offset;
        const void* Retired;  // a block done with, instead of a read
    };
    // Jobs go over in batches, a lock and a wake-up each.
    static constexpr size_t kBatch = 64;

    bool Add(const Job& job) noexcept {
        if (!m_thread.joinable()) return Do(job, false);
        try {
            m_local.push_back(job);
        } catch (const std::bad_alloc&) {
            Hand();  // what is queued goes first, so that a block retires after its reads
            Finish();
            return Do(job, false);
        }
        if (m_local.size() >= kBatch) Hand();
        return true;
    }
    void Hand() noexcept {
        if (m_local.empty()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        try {
            m_queue.insert(m_queue.end(), m_local.begin(), m_local.end());
        } catch (const std::bad_alloc&) {
            // No room to queue them: done here, in order, after what the thread has.
            m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
            m_failedHere = !DoAll(m_local, m_dropReads) || m_failedHere;
        }
        lock.unlock();
        m_local.clear();
        m_wake.notify_one();
    }
    bool Do(const Job& job, bool dropReads) noexcept {
        if (job.Retired != nullptr) {
            PacketBlocks::RetireBlock(job.Retired);
            return true;
        }
        if (dropReads) return true;
        return ReadFully(m_fd, static_cast<char*>(job.Data), job.Size, job.Offset) == job.Size;
    }
    bool DoAll(const std::vector<Job>& jobs, bool dropReads) noexcept {
        bool ok = true;
        for (const Job& job : jobs) ok = Do(job, dropReads) && ok;
        return ok;
    }
    void Loop() {
        std::vector<Job> jobs;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty()) return;
            jobs.swap(m_queue);
            m_busy = true;
            const bool dropReads = m_dropReads;
            lock.unlock();
            const bool ok = DoAll(jobs, dropReads);
            jobs.clear();
            lock.lock();
            m_busy = false;
            m_failed = m_failed || !ok;
            if (m_queue.empty()) m_idle.notify_all();
        }
    }

    const int m_fd;
    const uint64_t m_size;
    std::vector<Job> m_local;  // the loader's, not handed over yet
    bool m_failedHere = false;  // a read done on the loader's thread came short
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<Job> m_queue;  // guarded by m_mutex
    bool m_busy = false;       // guarded by m_mutex
    bool m_failed = false;     // guarded by m_mutex
    bool m_dropReads = false;  // guarded by m_mutex
    bool m_closing = false;    // guarded by m_mutex
    std::thread m_thread;
};

SessionLoadResult Load(std::istream& in, const SessionProgress& progress,
                       const std::string& bodyFolder, BodyReads* later);

}  // namespace

SessionSaveResult SaveSession(std::ostream& out, SessionFileHeader header,
                              const std::vector<HttpItem*>& items,
                              const SessionProgress& progress) {
    SessionSaveResult result;
    if (items.size() > UINT32_MAX) {
        result.Ok = false;
        result.Error = "too many transactions for one session file";
        return result;
    }
    header.ItemCount = static_cast<uint32_t>(items.size());
    Archive archive(out);
    WriteHeader(archive, header);
    ReadBlocks read;
    for (size_t i = 0; i < items.size() && archive.Ok(); ++i) {
        items[i]->Serialize(archive, items[i]->Id);
        read.Add(*items[i]);
        if ((i + 1) % kProgressStep != 0) continue;
        read.LeaveResident();
        if (progress && !progress(i + 1, items.size())) {
            result.Ok = false;
            result.Cancelled = true;
            return result;
        }
    }
    read.LeaveResident();
    out.flush();
    if (!archive.Ok() || !out) {
        result.Ok = false;
        result.Error = archive.Ok() ? "write failed" : ArchiveErrorText(archive.Error());
    }
    if (result.Ok && progress) progress(items.size(), items.size());
    return result;
}

SessionLoadResult LoadSession(std::istream& in, const SessionProgress& progress,
                              const std::string& bodyFolder) {
    return Load(in, progress, bodyFolder, nullptr);
}

SessionLoadResult LoadSessionFile(const std::string& path, const SessionProgress& progress,
                                  const std::string& bodyFolder) {
    // Opened without waiting: a pipe nobody writes to would hold the open until someone did.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (fd < 0 || fstat(fd, &info) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (fd >= 0) close(fd);
        SessionLoadResult result;
        result.Error = "The file cannot be opened.";
        return result;
    }
    SessionLoadResult result;
    if (!S_ISREG(info.st_mode)) {
        // Not readable by offset (a pipe, a device): read in order, from what was opened. A pipe
        // with no writer reads as ended.
        __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);  // closes fd
        std::istream in(&buffer);
        return LoadSession(in, progress, bodyFolder);
    }
    {
        const auto size = static_cast<uint64_t>(info.st_size);
        FileReadAhead buffer(fd, size);
        std::istream in(&buffer);
        BodyReads later(fd, size);
        result = Load(in, progress, bodyFolder, &later);
    }  // every read finished or dropped, every block retired
    close(fd);
    return result;
}

namespace {

SessionLoadResult Load(std::istream& in, const SessionProgress& progress,
                       const std::string& bodyFolder, BodyReads* later) {
    SessionLoadResult result;
    const std::optional<uint64_t> size = RemainingBytes(in);
    if (size && *size == 0) {
        result.Error = "The file is empty.";
        return result;
    }
    Archive archive(in);
    int32_t magic = 0;
    int32_t version = 0;
    SessionFileHeader& h = result.Header;
    if (!archive.ReadInt32(magic) || magic != kSessionMagic) {
        result.Error = "The file is not a session file.";
        return result;
    }
    if (!archive.ReadInt32(version)) {
        result.Error = "The file ends inside its header.";
        return result;
    }
    if (version != kSessionVersion) {
        result.Error =
            version > kSessionVersion
                ? "The file was saved by a newer version (format " + std::to_string(version) + ")."
                : "The file has an unknown format version (" + std::to_string(version) + ").";
        return result;
    }
    uint64_t firstTime = 0;
    uint64_t lastTime = 0;
    if (!archive.ReadUInt32(h.ItemCount) || !archive.ReadInt32(h.FilteredCount) ||
        !archive.ReadInt32(h.BytesSent) || !archive.ReadInt32(h.BytesReceived) ||
        !archive.ReadUInt64(firstTime) || !archive.ReadUInt64(lastTime) ||
        !archive.ReadInt32(h.TreeMode)) {
        result.Error = "The file ends inside its header.";
        return result;
    }
    h.FirstTime = static_cast<int64_t>(firstTime);
    h.LastTime = static_cast<int64_t>(lastTime);

    // A count the remaining bytes cannot hold is refused before anything is allocated for it.
    if (size && static_cast<uint64_t>(h.ItemCount) * kMinRecordSize > *size - kSessionHeaderSize) {
        result.Error = "The file claims " + std::to_string(h.ItemCount) +
                       " transactions but is too short to hold them.";
        return result;
    }
    result.Items.reserve(h.ItemCount);
    // Bodies are most of a session's bytes. In blocks that a helper thread faults in ahead of
    // this one, they cost this thread only their copy from the file: faulting in fresh memory
    // as it filled it would cost about as much again.
    const size_t ahead =
        size && *size < kManyBlocksFrom ? PacketBlocks::kDefaultAhead : kBlocksAheadOfReader;
    PacketBlocks blocks(true, ahead);
    // The headers lie in block files of their own that stay resident, as a live capture's do:
    // the grids read them for every row. A reader thread faults them in ahead too, so that
    // this one only copies them, where on the heap it faulted in every page it filled.
    PacketBlocks headerBlocks(true, PacketBlocks::kDefaultAhead);
    headerBlocks.KeepResident();
    if (!bodyFolder.empty()) {
        blocks.SetFolder(bodyFolder);
        headerBlocks.SetFolder(bodyFolder);
        archive.SetTextBlocks(&headerBlocks);
    }
    archive.SetPacketBlocks(&blocks);
    if (later != nullptr) {
        archive.SetLaterReads(later);
        blocks.SetRetireQueue(later);
    }
    // Items whose bodies are still being read are not let go of before the reading stopped.
    const auto dropItems = [&result, later] {
        if (later != nullptr) later->Stop();
        result.Items.clear();
    };
    // Texts that repeat are shared here, on this thread, as they are read (the store would share
    // them on its own): a value met before makes no copy at all, and one that does is freed
    // where it was made, not one by one on the thread that takes the items in, whose next
    // reallocation into this thread's heap would have to gather all those small free blocks
    // first (tens of milliseconds at once).
    ItemTextCache texts;
    archive.SetTextCache(&texts);
    for (uint32_t i = 1; i <= h.ItemCount; ++i) {
        auto item = std::make_unique<HttpItem>();
        if (!item->Serialize(archive, i)) {
            result.Error = "Transaction " + std::to_string(i) + " of " +
                           std::to_string(h.ItemCount) + " cannot be read (" +
                           ArchiveErrorText(archive.Error()) + ").";
            if (later != nullptr) later->Stop();  // item's packets are read into too
            item.reset();
            dropItems();
            return result;
        }
        result.Items.push_back(std::move(item));
        if (progress && i % kProgressStep == 0 && !progress(i, h.ItemCount)) {
            dropItems();
            result.Cancelled = true;
            return result;
        }
    }
    if (later != nullptr && !later->Finish()) {
        result.Error = "The file changed while it was being read.";
        dropItems();
        return result;
    }
    result.Ok = true;
    return result;
}

}  // namespace
