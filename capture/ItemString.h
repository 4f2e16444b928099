// The text fields of a stored transaction, in one machine word each.
//
// A session holds a million transactions of some sixteen text fields each, most of them a few
// bytes ("GET", "200", "https") or empty, so std::string's 32 bytes per field were most of an
// item's cost. An ItemString is one of:
//   - short: up to kInlineCapacity bytes kept in the word itself, NUL-terminated there;
//   - owned: a pointer to one heap block holding the length, the bytes and a NUL;
//   - shared: a pointer to a block like an owned one that also counts its holders: made by
//            Shared() and shared by every copy, so that the same process name, address or
//            content type in a million records is one block (see ItemTextCache);
//   - part:  a run of bytes inside a text field a few words before it in the same record (the
//            host, path and query of a URL inside the URL). Only HttpItem makes parts, through
//            ShareTextPart, for fields that it lays out next to each other; a part never leaves
//            its record: copying or moving one makes an owned or short copy;
//   - filed: a pointer to a text like an owned one, made by AssignInBlocks in a PacketBlocks
//            block (a file the system pages out, where a capture keeps its bodies) and owned
//            like an owned one: a move takes it along, a copy is an owned copy.
// A field that has parts after it is flagged, and any change to it (assignment, move, clear)
// first turns those parts into copies of their own, so a part never sees stale bytes.
//
// The read side follows std::string (size, data, c_str, find, substr, comparisons) and converts
// to std::string_view and std::string, so that code written against std::string fields reads
// these unchanged. c_str() of a part is not terminated where the part ends: use data() and
// size(), or view(). Thread safety as std::string's: one object must not be changed while
// another thread uses it; copies of a shared text may be made and dropped on any thread.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class PacketBlocks;

class ItemString final {
public:
    static constexpr size_t npos = std::string::npos;
    static constexpr size_t kInlineCapacity = 6;
    // How far back (in fields) a part may find the field it lies in.
    static constexpr int kMaxPartDistance = 3;

    ItemString() noexcept = default;
    ItemString(std::string_view text) { Set(text); }  // NOLINT: converts like std::string
    ItemString(const std::string& text) : ItemString(std::string_view(text)) {}  // NOLINT
    ItemString(const char* text) : ItemString(std::string_view(text)) {}         // NOLINT
    ItemString(const ItemString& other);
    ItemString(ItemString&& other);
    ~ItemString();

    ItemString& operator=(const ItemString& other);
    ItemString& operator=(ItemString&& other);
    ItemString& operator=(std::string_view text);
    ItemString& operator=(const std::string& text) { return *this = std::string_view(text); }
    ItemString& operator=(const char* text) { return *this = std::string_view(text); }

    size_t size() const noexcept;
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept;
    const char* c_str() const noexcept { return data(); }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    operator std::string() const { return str(); }                 // NOLINT

    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }

    size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
    size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
    size_t rfind(std::string_view s, size_t pos = npos) const noexcept {
        return view().rfind(s, pos);
    }
    size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
    size_t find_first_of(std::string_view s, size_t pos = 0) const noexcept {
        return view().find_first_of(s, pos);
    }
    // Throws std::out_of_range for pos > size(), as std::string does.
    std::string substr(size_t pos = 0, size_t n = npos) const {
        return std::string(view().substr(pos, n));
    }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    int compare(std::string_view s) const noexcept { return view().compare(s); }

    void clear();
    void assign(std::string_view text) { *this = text; }
    void assign(const char* text, size_t n) { *this = std::string_view(text, n); }
    void resize(size_t n, char fill = '\0');
    // Makes this a text of n bytes, unspecified until the caller writes them through the
    // returned pointer (before any other use of this object); a NUL follows them. For readers
    // that would otherwise fill a buffer of their own only to copy it here. shared: a text
    // whose copies share its bytes, as Shared() makes.
    char* Overwrite(size_t n, bool shared = false);
    void push_back(char c) { append(std::string_view(&c, 1)); }
    ItemString& append(std::string_view text);
    ItemString& operator+=(std::string_view text) { return append(text); }
    ItemString& operator+=(char c) { return append(std::string_view(&c, 1)); }

    // Makes this field the run of bytes `part` of whole, which lies `distance` fields before
    // it in the same record (1..kMaxPartDistance), when whole holds those bytes in a block of its
    // own; otherwise an ordinary copy of part. part must point into whole's bytes or anywhere
    // else; a run found elsewhere in whole's text is shared too.
    void ShareTextPart(const ItemString& whole, int distance, std::string_view part);
    bool IsPart() const noexcept {
        return (m_bits & kTagMask) == kPartTag && (m_bits & kPartDistanceMask) != 0;
    }

    // Makes this the text, its bytes in one of blocks' blocks rather than on the heap: for a
    // capture's headers, written once and kept for the session, which then lie in files the
    // system can page out instead of in memory only swap could take. A short text stays in the
    // word; one too long for a block, or met when blocks have no room (a full disk), goes on
    // the heap as operator= puts it. blocks may go before this text does.
    void AssignInBlocks(std::string_view text, PacketBlocks& blocks);
    // Overwrite, the bytes in one of blocks' blocks where AssignInBlocks would put a text of n
    // bytes (for a restore, which reads each header straight into its place).
    char* OverwriteInBlocks(size_t n, PacketBlocks& blocks);
    bool IsFiled() const noexcept { return (m_bits & kKindMask) == kPartTag; }

    // A text whose copies share its bytes instead of copying them (a short one is kept in the
    // word, as always). Changing a copy gives that copy a block of its own.
    static ItemString Shared(std::string_view text);
    bool IsShared() const noexcept { return HasBlock() && (m_bits & kSharedBit) != 0; }

    friend bool operator==(const ItemString& a, const ItemString& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const ItemString& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const ItemString& a, const std::string& b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const ItemString& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const ItemString& a, const ItemString& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const ItemString& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const ItemString& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const ItemString& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    struct Block {
        uint32_t Size;
        char Bytes[1];  // Size bytes and a NUL
    };
    struct SharedBlock {
        uint32_t Size;  // where Block has it
        std::atomic<uint32_t> Holders;
        char Bytes[1];
    };
    struct FiledBlock {
        uint32_t Size;    // where Block has it
        uint32_t Offset;  // from its PacketBlocks block's start, for PacketBlocks::Release
        char Bytes[1];
    };

    // Low bits of m_bits. Blocks come from operator new, 16-aligned, so a block pointer's low
    // four bits are free.
    static constexpr uint64_t kInlineBit = 1;  // ...xx1: short, length in bits 1..3
    static constexpr uint64_t kTagMask = 3;    // ...10: part; ...00: a block (or empty)
    static constexpr uint64_t kPartTag = 2;    // distance in bits 2..3; distance 0: filed
    static constexpr uint64_t kPartDistanceMask = 12;
    static constexpr uint64_t kKindMask = 15;    // ...0010: filed, the rest a FiledBlock pointer
    static constexpr uint64_t kHasPartsBit = 4;  // block only: later fields may be parts of it
    static constexpr uint64_t kSharedBit = 8;    // block only: a SharedBlock
    static constexpr uint64_t kBlockMask = ~uint64_t{15};
    static constexpr int kPartOffsetShift = 4;  // 30 bits of offset, 30 bits of length
    static constexpr int kPartLengthShift = 34;
    static constexpr uint64_t kPartFieldMask = (uint64_t{1} << 30) - 1;

    bool IsInline() const noexcept { return (m_bits & kInlineBit) != 0; }
    // Owned or shared.
    bool HasBlock() const noexcept { return (m_bits & kTagMask) == 0 && m_bits != 0; }
    const Block* OwnedBlock() const noexcept {
        return reinterpret_cast<const Block*>(m_bits & kBlockMask);
    }
    SharedBlock* AsShared() const noexcept {
        return reinterpret_cast<SharedBlock*>(m_bits & kBlockMask);
    }
    // A filed text of n bytes (its NUL written), or null when it goes elsewhere: short enough
    // for the word, too long for a block, or no room in blocks.
    static FiledBlock* NewFiled(size_t n, PacketBlocks& blocks);
    FiledBlock* AsFiled() const noexcept {
        return reinterpret_cast<FiledBlock*>(m_bits & kBlockMask);
    }
    // Takes other's value without copying its bytes where it can: a block without parts and a
    // filed text move.
    void Take(ItemString& other);
    const ItemString& Whole() const noexcept;
    // Replaces the value with a copy of text, which may point into the current value.
    void Set(std::string_view text);
    // The word for a new text of n bytes, and where its bytes go (null for a short text: they
    // go in the word itself).
    static uint64_t NewBits(size_t n, char*& bytes, bool shared = false);
    // Lets go of the old value (after its parts became copies) and keeps bits.
    void Replace(uint64_t bits);
    // Turns every part of this field among the following fields into a copy. Called before
    // this field's bytes change or move.
    void DetachParts();
    void Release() noexcept;

    uint64_t m_bits = 0;  // 0: empty
};

static_assert(sizeof(ItemString) == 8);

std::string operator+(const ItemString& a, std::string_view b);
std::string operator+(std::string_view a, const ItemString& b);
std::string operator+(const ItemString& a, const std::string& b);
std::string operator+(const std::string& a, const ItemString& b);
std::string operator+(const ItemString& a, const char* b);
std::string operator+(const char* a, const ItemString& b);
std::string operator+(const ItemString& a, char b);
std::string operator+(char a, const ItemString& b);
std::string operator+(const ItemString& a, const ItemString& b);
std::string& operator+=(std::string& a, const ItemString& b);
std::ostream& operator<<(std::ostream& out, const ItemString& text);

// The recent values of fields that repeat from record to record (process and user names,
// addresses, content types, status texts, URLs polled again): a text asked for again comes back
// as the same shared ItemString, so every record that copies it holds one block between them.
// A small table of sets of two slots, a set chosen by the text's hash: a live capture repeats
// a hundred or two such values, and with one slot a set two of them that met on it would take it
// from each other on every record, each time with a new block. The text used last stays in a
// set's first slot; a new one pushes out the other. Not thread-safe.
class ItemTextCache final {
public:
    // Valid until the next Get, Share or Clear.
    const ItemString& Get(std::string_view text);
    // Get for a field's text: a shared text the cache does not hold yet is kept as it is,
    // instead of in a new block of the same bytes.
    const ItemString& Share(const ItemString& text);
    // Lets go of every text (the records keep theirs).
    void Clear() noexcept;

private:
    // keep: the text to hold on a miss, when it is a shared one already.
    const ItemString& Find(std::string_view text, const ItemString* keep);

    static constexpr size_t kSets = 256;
    std::array<ItemString, 2 * kSets> m_slots;  // set s: 2s (used last), 2s + 1
    std::array<uint32_t, 2 * kSets> m_tags{};   // high bits of each slot's text's hash
};
