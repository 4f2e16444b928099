/*
 * Keeps each text in the single word m_bits, whose low bits tell size() and data() how to read the
 * rest and tell Release() which block to give back. Every change goes through NewBits, which
 * builds the new word first, then Replace, which turns the old value's parts into copies before
 * Release frees the old bytes, so text taken from the current value stays readable. Copies of
 * shared texts only add a holder; moves take the word when no later part depends on it. Parts find
 * their whole by pointer arithmetic over neighbouring fields. ItemTextCache hands out shared texts
 * from two-slot sets.
 */
#include "ItemString.h"

#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "PacketBlocks.h"

namespace {

// The plain allocation is aligned enough for the tag bits; an aligned one would cost more, as
// it rounds every size up to the alignment before the heap adds its own head.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

void* AllocateBlock(size_t bytes) { return ::operator new(bytes); }

void FreeBlock(const void* block) noexcept { ::operator delete(const_cast<void*>(block)); }

}  // namespace

ItemString::ItemString(const ItemString& other) {
    if (other.IsShared()) {
        other.AsShared()->Holders.fetch_add(1, std::memory_order_relaxed);
        // The parts flag is cleared: the parts lie after the source field, not after this one, so
        // this copy has none to detach.
        m_bits = other.m_bits & ~kHasPartsBit;
    } else {
        Set(other.view());
    }
}

ItemString::ItemString(ItemString&& other) { Take(other); }

ItemString::~ItemString() { Release(); }

ItemString& ItemString::operator=(const ItemString& other) {
    if (this == &other) return *this;
    if (other.IsShared()) {
        // Already holding the same block: returning here leaves the holder count as it is instead
        // of adding one and releasing one.
        if (HasBlock() && (m_bits & kBlockMask) == (other.m_bits & kBlockMask)) return *this;
        DetachParts();
        other.AsShared()->Holders.fetch_add(1, std::memory_order_relaxed);
        Release();
        m_bits = other.m_bits & ~kHasPartsBit;
    } else {
        Set(other.view());
    }
    return *this;
}

ItemString& ItemString::operator=(ItemString&& other) {
    if (this != &other) Take(other);
    return *this;
}

void ItemString::Take(ItemString& other) {
    // A taken word leaves other at 0 (empty), so its destructor releases nothing.
    if ((other.HasBlock() && (other.m_bits & kHasPartsBit) == 0) || other.IsFiled()) {
        DetachParts();
        Release();
        m_bits = other.m_bits;
        other.m_bits = 0;
    } else {
        // A part cannot leave its record, and a field with parts keeps its bytes for them.
        Set(other.view());
    }
}

ItemString ItemString::Shared(std::string_view text) {
    ItemString shared;
    char* bytes = shared.Overwrite(text.size(), true);
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    return shared;
}
ItemString& ItemString::operator=(std::string_view text) {
    Set(text);
    return *this;
}

const ItemString& ItemString::Whole() const noexcept {
    // Bits 2..3 hold the distance; with 2 this is the object two words before, which ShareTextPart
    // checked was the whole.
    const int distance = static_cast<int>((m_bits >> 2) & 3);
    return *(this - distance);
}

size_t ItemString::size() const noexcept {
    // Byte 0 holds (n << 1) | 1, so "GET" gives 7, and (7 >> 1) & 7 is 3; three bits could hold 7,
    // and kInlineCapacity keeps it to 6.
    if (IsInline()) return (m_bits >> 1) & 7;
    if (m_bits == 0) return 0;
    if ((m_bits & kTagMask) == kPartTag) {
        if (IsFiled()) return AsFiled()->Size;
        // A part keeps its offset in bits 4..33 and its length in bits 34..63, each at most 2^30 -
        // 1.
        return static_cast<size_t>((m_bits >> kPartLengthShift) & kPartFieldMask);
    }
    return (m_bits & kSharedBit) ? AsShared()->Size : OwnedBlock()->Size;
}

const char* ItemString::data() const noexcept {
    // The bytes follow the tag byte; NewBits starts from a zero word, so byte 7 stays 0 and even
    // six bytes end in a NUL.
    if (IsInline()) return reinterpret_cast<const char*>(&m_bits) + 1;
    if (m_bits == 0) return "";
    if ((m_bits & kTagMask) == kPartTag) {
        if (IsFiled()) return AsFiled()->Bytes;
        return Whole().data() + ((m_bits >> kPartOffsetShift) & kPartFieldMask);
    }
    if (m_bits & kSharedBit) return AsShared()->Bytes;
    return OwnedBlock()->Bytes;
}

uint64_t ItemString::NewBits(size_t n, char*& bytes, bool shared) {
    if (n <= kInlineCapacity) {
        uint64_t bits = 0;
        char* word = reinterpret_cast<char*>(&bits);
        word[0] = static_cast<char>((n << 1) | kInlineBit);
        bytes = nullptr;  // the bytes go in the word, wherever it ends up
        return bits;
    }
    // Size is kept in 32 bits; a longer text could not be recorded.
    if (n > UINT32_MAX - sizeof(SharedBlock)) throw std::length_error("ItemString");
    if (shared) {
        auto* block =
            static_cast<SharedBlock*>(AllocateBlock(offsetof(SharedBlock, Bytes) + n + 1));
        block->Size = static_cast<uint32_t>(n);
        // The block is raw memory, so the counter is constructed in place; Release destroys it
        // before freeing.
        new (&block->Holders) std::atomic<uint32_t>(1);
        block->Bytes[n] = '\0';
        bytes = block->Bytes;
        return reinterpret_cast<uint64_t>(block) | kSharedBit;
    }
    auto* block = static_cast<Block*>(AllocateBlock(offsetof(Block, Bytes) + n + 1));
    block->Size = static_cast<uint32_t>(n);
    block->Bytes[n] = '\0';
    bytes = block->Bytes;
    return reinterpret_cast<uint64_t>(block);
}

void ItemString::Replace(uint64_t bits) {
    try {
        // Parts copy themselves from the old bytes, so they must be detached before Release frees
        // those bytes.
        DetachParts();
    } catch (...) {
        if ((bits & kInlineBit) == 0) FreeBlock(reinterpret_cast<void*>(bits));
        throw;
    }
    Release();
    m_bits = bits;
}

void ItemString::Set(std::string_view text) {
    // Build the new value before letting go of the old one: text may lie inside it.
    char* bytes = nullptr;
    uint64_t bits = NewBits(text.size(), bytes);
    // A short text is written into the local word after its tag byte, since NewBits gave no
    // pointer for it.
    if (text.size() <= kInlineCapacity) {
        if (!text.empty())
            std::memcpy(reinterpret_cast<char*>(&bits) + 1, text.data(), text.size());
    } else if (!text.empty()) {
        std::memcpy(bytes, text.data(), text.size());
    }
    Replace(bits);
}

ItemString::FiledBlock* ItemString::NewFiled(size_t n, PacketBlocks& blocks) {
    const size_t bytes = offsetof(FiledBlock, Bytes) + n + 1;
    // Null sends the caller to Set or Overwrite, which put the text in the word or on the heap.
    if (n <= kInlineCapacity || bytes > PacketBlocks::kMaxAllocation) return nullptr;
    uint32_t offset = 0;
    auto* block = static_cast<FiledBlock*>(blocks.Allocate(bytes, offset));
    if (block == nullptr) return nullptr;
    block->Size = static_cast<uint32_t>(n);
    block->Offset = offset;
    block->Bytes[n] = '\0';
    return block;
}

void ItemString::AssignInBlocks(std::string_view text, PacketBlocks& blocks) {
    // Before the new text is made: a failure here leaves nothing to give back.
    DetachParts();
    FiledBlock* block = NewFiled(text.size(), blocks);
    if (block == nullptr) {
        Set(text);
        return;
    }
    // Written before the old value goes: text may lie inside it.
    std::memcpy(block->Bytes, text.data(), text.size());
    Release();
    // kPartTag with the distance bits at zero is what IsFiled reads as a filed text.
    m_bits = reinterpret_cast<uint64_t>(block) | kPartTag;
}

char* ItemString::OverwriteInBlocks(size_t n, PacketBlocks& blocks) {
    DetachParts();
    FiledBlock* block = NewFiled(n, blocks);
    if (block == nullptr) return Overwrite(n);
    Release();
    m_bits = reinterpret_cast<uint64_t>(block) | kPartTag;
    return block->Bytes;
}

char* ItemString::Overwrite(size_t n, bool shared) {
    char* bytes = nullptr;
    Replace(NewBits(n, bytes, shared));
    // An inline text's bytes are in this object's word, not in the local one NewBits filled.
    return IsInline() ? reinterpret_cast<char*>(&m_bits) + 1 : bytes;
}

void ItemString::DetachParts() {
    if (!HasBlock() || (m_bits & kHasPartsBit) == 0) return;
    // Only the next kMaxPartDistance fields can be parts of this one; each gets its own copy
    // through Set while this field's bytes are still intact.
    for (int distance = 1; distance <= kMaxPartDistance; ++distance) {
        ItemString& later = *(this + distance);
        if (later.IsPart() && &later.Whole() == this) later.Set(later.view());
    }
    m_bits &= ~kHasPartsBit;
}

void ItemString::Release() noexcept {
    if (IsShared()) {
        SharedBlock* block = AsShared();
        // fetch_sub returns the old count, so 1 means this was the last holder and the block can
        // go.
        if (block->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->Holders.~atomic();
            FreeBlock(block);
        }
    } else if (HasBlock()) {
        FreeBlock(OwnedBlock());
    } else if (IsFiled()) {
        FiledBlock* block = AsFiled();
        // The stored Offset tells PacketBlocks where in its block the text sits.
        PacketBlocks::Release(block, block->Offset);
    }
    m_bits = 0;
}

void ItemString::clear() { Set({}); }

void ItemString::resize(size_t n, char fill) {
    // The new text is built in a std::string and then set, so the result always gets new storage
    // and a shared text becomes an owned copy.
    std::string text(view());
    text.resize(n, fill);
    Set(text);
}

ItemString& ItemString::append(std::string_view text) {
    std::string joined;
    joined.reserve(size() + text.size());
    joined.append(view());
    joined.append(text);
    Set(joined);
    return *this;
}

void ItemString::ShareTextPart(const ItemString& whole, int distance, std::string_view part) {
    // Anything that cannot be a part becomes an ordinary copy: a distance out of range, a whole
    // that is not the object that many words back, a part short enough for the word, or a whole
    // without a block of its own.
    if (distance < 1 || distance > kMaxPartDistance || &whole != this - distance ||
        part.size() <= kInlineCapacity || !whole.HasBlock()) {
        Set(part);
        return;
    }
    const std::string_view text = whole.view();
    size_t offset = 0;
    // A part pointing into whole's bytes gives its offset by subtraction; otherwise the first
    // place whole's text contains it is used.
    if (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size()) {
        offset = static_cast<size_t>(part.data() - text.data());
    } else {
        offset = text.find(part);
        if (offset == std::string_view::npos) {
            Set(part);
            return;
        }
    }
    if (offset > kPartFieldMask || part.size() > kPartFieldMask) {
        Set(part);
        return;
    }
    DetachParts();
    Release();
    m_bits = kPartTag | (static_cast<uint64_t>(distance) << 2) |
             (static_cast<uint64_t>(offset) << kPartOffsetShift) |
             (static_cast<uint64_t>(part.size()) << kPartLengthShift);
    // Flags whole so that any later change to it detaches this part first; whole comes in
    // read-only, hence the const_cast.
    const_cast<ItemString&>(whole).m_bits |= kHasPartsBit;
}

namespace {

std::string Join(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

}  // namespace

std::string operator+(const ItemString& a, std::string_view b) { return Join(a, b); }
std::string operator+(std::string_view a, const ItemString& b) { return Join(a, b); }
std::string operator+(const ItemString& a, const std::string& b) { return Join(a, b); }
std::string operator+(const std::string& a, const ItemString& b) { return Join(a, b); }
std::string operator+(const ItemString& a, const char* b) { return Join(a, b); }
std::string operator+(const char* a, const ItemString& b) { return Join(a, b); }
std::string operator+(const ItemString& a, char b) { return Join(a, std::string_view(&b, 1)); }
std::string operator+(char a, const ItemString& b) { return Join(std::string_view(&a, 1), b); }
std::string operator+(const ItemString& a, const ItemString& b) { return Join(a, b); }

std::string& operator+=(std::string& a, const ItemString& b) { return a.append(b.view()); }

std::ostream& operator<<(std::ostream& out, const ItemString& text) { return out << text.view(); }

const ItemString& ItemTextCache::Get(std::string_view text) { return Find(text, nullptr); }

const ItemString& ItemTextCache::Share(const ItemString& text) {
    return Find(text.view(), text.IsShared() ? &text : nullptr);
}

const ItemString& ItemTextCache::Find(std::string_view text, const ItemString* keep) {
    const size_t hash = std::hash<std::string_view>{}(text);
    // The hash modulo 256 picks the set; its upper 32 bits become the tag compared before any
    // text.
    const size_t set = hash % kSets;
    const auto tag = static_cast<uint32_t>(hash >> 32);
    ItemString& last = m_slots[2 * set];
    ItemString& other = m_slots[2 * set + 1];
    uint32_t& lastTag = m_tags[2 * set];
    uint32_t& otherTag = m_tags[2 * set + 1];
    // The tags spare a look at a slot's block, far away in memory by now, for a text met once
    // (most URLs).
    if (lastTag == tag && last.view() == text) return last;
    // Moves keep a shared text's block: no bytes are copied either way.
    if (otherTag == tag && other.view() == text) {
        // A hit in the second slot moves it to the first; the tag swap below keeps each tag with
        // its text.
        std::swap(last, other);
    } else {
        // A miss drops the second slot's text, moves the first one down, and puts the new text
        // first.
        other = std::move(last);
        last = keep != nullptr ? *keep : ItemString::Shared(text);
    }
    std::swap(lastTag, otherTag);
    // After the swap the second slot holds the old first tag, which belongs to the text just moved
    // there.
    lastTag = tag;
    return last;
}

void ItemTextCache::Clear() noexcept {
    // Emptying the slots lets go of the cache's holds on shared blocks; records holding copies
    // keep theirs.
    for (ItemString& slot : m_slots) slot = ItemString();
    m_tags = {};
}
