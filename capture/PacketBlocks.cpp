#include "PacketBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <system_error>

namespace {

// Blocks prepared ahead: enough to cover the helper's wake-up on a loaded machine, a small
// fixed amount of memory however long the session.
constexpr size_t kReadyBlocks = 2;

std::atomic<int64_t> g_mappedBytes{0};

}  // namespace

struct PacketBlocks::Block {
    // One per packet in the block, and one while a PacketBlocks allocates from it.
    std::atomic<uint32_t> Holds{1};
};

// The head stays inside the alignment of the first packet.
static_assert(sizeof(std::atomic<uint32_t>) <= 16);
static constexpr size_t kHeadSize = 16;
static constexpr size_t kAlign = 16;

PacketBlocks::PacketBlocks(bool prepare) : m_prepare(prepare) {}

PacketBlocks::~PacketBlocks() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_preparer.joinable()) m_preparer.join();
    for (Block* block : m_ready) Unhold(block);
    if (m_current != nullptr) Unhold(m_current);
    for (size_t i = 0; i < m_tailCount; ++i) Unhold(m_tails[i].Owner);
}

PacketBlocks::Block* PacketBlocks::MapBlock(bool touch) noexcept {
    void* memory =
        mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    g_mappedBytes.fetch_add(static_cast<int64_t>(kBlockSize), std::memory_order_relaxed);
    if (touch) {
        // A write per page makes the kernel give the page now, on this thread.
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        auto* bytes = static_cast<volatile char*>(memory);
        for (size_t at = 0; at < kBlockSize; at += page) bytes[at] = 0;
    }
    return new (memory) Block();
}

void PacketBlocks::Unhold(Block* block) noexcept {
    if (block->Holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~Block();
    munmap(block, kBlockSize);
    g_mappedBytes.fetch_sub(static_cast<int64_t>(kBlockSize), std::memory_order_relaxed);
}

void PacketBlocks::PrepareLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_ready.size() < kReadyBlocks; });
        if (m_stopping) return;
        lock.unlock();
        Block* block = MapBlock(true);
        lock.lock();
        if (block == nullptr) {
            // Out of address space or memory: the allocating thread maps for itself meanwhile.
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; });
            continue;
        }
        m_ready.push_back(block);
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
            Block* block = m_ready.front();
            m_ready.erase(m_ready.begin());
            lock.unlock();
            m_wake.notify_one();
            return block;
        }
        lock.unlock();
        m_wake.notify_one();
    }
    return MapBlock(false);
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
        Unhold(block);
        return;
    }
    if (m_tailCount == m_tails.size()) {
        // Full: the one with the least room left goes.
        size_t fullest = 0;
        for (size_t i = 1; i < m_tailCount; ++i)
            if (m_tails[i].Used > m_tails[fullest].Used) fullest = i;
        Unhold(m_tails[fullest].Owner);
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
