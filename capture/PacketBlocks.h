// Memory for the body packets of a live capture, carved out of large blocks whose pages are
// touched in advance by a thread of their own.
//
// With a folder set, each block is a file there, its disk space reserved in full before the
// block is used, so that a full disk is a failed Allocate (and Error() says why) instead of a
// SIGBUS at the first write to a page the file system cannot give. A block that the allocator
// has finished with is let go of from the process's resident memory soon after, by the thread
// that unmaps blocks (FinishUnmapping waits for it): its pages stay in the page cache, which
// the kernel writes out and reclaims as it needs, and come back on the next read. A session of
// hours thus keeps its bodies without holding them in memory. The files have no name (or lose
// it at once where the file system cannot make unnamed ones), so the kernel removes each with
// its block's unmapping, at exit and when the program is killed alike.
//
// A capture stores every body byte it sees, hundreds of megabytes in a busy session. Allocated
// packet by packet, each new page of that memory is faulted in by the thread that copies the
// packet, which is the GUI thread taking the record while the engine waits for its
// acknowledgement: most of the store's cost per record. Here packets are laid end to end in
// blocks of kBlockSize, and a helper thread keeps a few blocks mapped and faulted in ahead of
// need, so the copying thread finds resident memory. When the helper falls behind, the
// allocating thread maps a block itself and faults it in as it fills it, as before.
//
// A block lives while any of its packets does: each packet holds its distance from its block's
// start (never 0), and Release finds the block from it; the block's last packet hands it to a
// thread that unmaps it. Packets may be released on any thread and outlive the PacketBlocks that
// made them. Allocate is for one thread at a time. Huge pages are deliberately not asked for: where
// the kernel compacts memory to make them, a fault can take seconds on a machine with a full cache.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PacketBlocks final {
public:
    static constexpr size_t kBlockSize = size_t{2} << 20;
    // Largest allocation; anything larger the caller gets elsewhere.
    static constexpr size_t kMaxAllocation = 64 * 1024;

    // With prepare false no helper thread runs and every block is faulted in by its user. ahead
    // is how many blocks the helper keeps ready. Two cover its wake-up on a loaded machine for a
    // live capture, a small fixed amount of memory however long the session; a reader filling
    // memory as fast as the page cache gives it (a session file) needs more to stay ahead.
    static constexpr size_t kDefaultAhead = 2;
    explicit PacketBlocks(bool prepare = true, size_t ahead = kDefaultAhead);
    ~PacketBlocks();
    PacketBlocks(const PacketBlocks&) = delete;
    PacketBlocks& operator=(const PacketBlocks&) = delete;

    // bytes (1..kMaxAllocation) of memory aligned to 16, and in offset its distance from its
    // block's start, for Release. Null (offset untouched) when no block could be mapped.
    void* Allocate(size_t bytes, uint32_t& offset);
    // Gives back memory from Allocate; the last of a block's allocations unmaps the block.
    static void Release(void* memory, uint32_t offset) noexcept;

    // The block that memory from Allocate (with its offset) lies in; null for offset 0.
    static const void* BlockOf(const void* memory, uint32_t offset) noexcept {
        return offset == 0 ? nullptr : static_cast<const char*>(memory) - offset;
    }
    // Lets a block's pages leave the process's resident memory when the block is file-backed:
    // they stay in the page cache and come back when read. For an anonymous block, nothing.
    // block is from BlockOf, of a packet still held.
    static void LeaveResident(const void* block) noexcept;

    // Bytes mapped for blocks in the process, the blocks prepared ahead included. A block whose
    // last packet went is unmapped soon after by a thread of its own, not at once.
    static int64_t MappedBytes() noexcept;
    // Waits until every block let go of so far is unmapped, and every block an allocator was
    // done with so far has left resident memory.
    static void FinishUnmapping();
    // For tests that need the helper caught between making a block and offering it: called on
    // the helper thread with nothing locked, after each block it made. Set it before the
    // allocators it is for start and clear it after they are gone.
    static inline void (*s_madeAheadForTest)() = nullptr;

    // Where the blocks an allocator is done with go when their packets are filled later, on
    // another thread (a restore copying bodies from its file there): the queue retires each
    // one (RetireBlock) after the bytes written into it, so that it leaves resident memory
    // with all of them instead of taking their pages back in afterwards.
    class RetireQueue {
    public:
        // block holds one hold of the allocator's, which RetireBlock gives back.
        virtual void Retire(const void* block) noexcept = 0;

    protected:
        ~RetireQueue() = default;
    };
    // Call before the first Allocate; queue outlives this PacketBlocks. Null: retired at once.
    void SetRetireQueue(RetireQueue* queue) noexcept { m_retireQueue = queue; }
    // What the allocator does with a block it is done with when it has no RetireQueue.
    static void RetireBlock(const void* block) noexcept;

    // Blocks made from now on are files in folder (empty: anonymous memory, the default).
    // Call before the first Allocate.
    void SetFolder(const std::string& folder);
    // File-backed blocks the allocator has finished with stay in the process's resident memory
    // instead of leaving it: for what is read all the time (the headers the grids measure and
    // sort by), which the system still pages out to their files, not to swap, when it needs the
    // memory. Call before the first Allocate.
    void KeepResident() noexcept { m_keepResident = true; }
    bool FileBacked() const noexcept { return !m_folder.empty(); }
    // The folder of SetFolder, empty for anonymous memory.
    const std::string& Folder() const noexcept { return m_folder; }
    // Why the last block could not be made, empty once a block begun after that failure was made.
    std::string Error() const;
    // Removes the block files that a program killed between naming and unlinking one left in
    // folder (only where the file system makes no unnamed files).
    static void RemoveLeftovers(const std::string& folder);

private:
    struct Block;
    // Null with error set when the block could not be made.
    static Block* MapBlock(const std::string& folder, bool touch, std::string& error) noexcept;
    static void Unhold(Block* block) noexcept;
    // Unhold for a block the allocator is done with; a file-backed one leaves resident memory
    // unless KeepResident was asked for, on the thread that unmaps blocks.
    void Retire(Block* block) const noexcept;
    // Retire for a file-backed block that is to leave resident memory.
    static void LetGo(Block* block) noexcept;
    // Retire, or into the RetireQueue.
    void Done(Block* block) noexcept;
    Block* NextBlock();
    void PrepareLoop();

    static void* Carve(Block* block, size_t& used, size_t rounded, uint32_t& offset);
    // Keeps the room left in a block that m_current replaces for packets that fit in it.
    void KeepTail(Block* block, size_t used);

    Block* m_current = nullptr;
    size_t m_used = 0;  // bytes of m_current handed out, its head included
    // Earlier blocks with room left, each held; a block leaves with less than kMinTail.
    struct Tail {
        Block* Owner;
        size_t Used;
    };
    static constexpr size_t kMinTail = 1024;
    std::array<Tail, 8> m_tails{};
    size_t m_tailCount = 0;

    RetireQueue* m_retireQueue = nullptr;
    const bool m_prepare;
    const size_t m_ahead;
    bool m_keepResident = false;
    std::string m_folder;  // set before the helper starts
    // After a failed block the allocating thread tries again only this much later: with the disk
    // full, every packet would otherwise cost a file's creation.
    int64_t m_retryAfterNs = 0;
    mutable std::mutex m_mutex;
    std::string m_error;  // guarded by m_mutex
    std::condition_variable m_wake;
    // Failed blocks so far. A block the helper started before the latest failure says nothing
    // about the disk now, so taking it does not end the failure.
    uint64_t m_failures = 0;  // guarded by m_mutex
    struct Ready {
        Block* Made;
        uint64_t FailuresBefore;  // m_failures when the helper started on it
    };
    std::vector<Ready> m_ready;  // guarded by m_mutex
    bool m_stopping = false;     // guarded by m_mutex
    std::thread m_preparer;      // started with the first block
};
