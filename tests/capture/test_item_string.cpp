#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HttpItem.h"
#include "ItemString.h"

namespace {

struct TextCase {
    const char* name;
    std::string text;
};

// Lengths on both sides of the short form's limit, and bytes a C string would cut.
const TextCase kTexts[] = {
    {"empty", ""},
    {"one byte", "a"},
    {"longest kept in the word", "HTTP/2"},
    {"shortest with a block", "HTTP/1."},
    {"long", std::string(300, 'x')},
    {"embedded NUL short", std::string("a\0b", 3)},
    {"embedded NUL long", std::string("?q=1\0hidden", 11)},
    {"high bytes", "\xff\xfe\x80 text"},
};

TEST(ItemStringTest, KeepsEveryTextWhole) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        const ItemString s = c.text;
        EXPECT_EQ(s.size(), c.text.size());
        EXPECT_EQ(s.empty(), c.text.empty());
        EXPECT_EQ(s.view(), c.text);
        EXPECT_EQ(s.c_str()[s.size()], '\0') << "c_str must be terminated after the last byte";
        const ItemString copy = s;
        EXPECT_EQ(copy, c.text);
        ItemString moved = ItemString(c.text);
        ItemString target = "something else entirely";
        target = std::move(moved);
        EXPECT_EQ(target, c.text);
        EXPECT_EQ(std::string(s), c.text);
        // Written in place, over a short and over a long earlier value.
        for (const char* before : {"ab", "a text long enough for a block"}) {
            ItemString written = before;
            char* bytes = written.Overwrite(c.text.size());
            std::memcpy(bytes, c.text.data(), c.text.size());
            EXPECT_EQ(written.view(), c.text) << "over " << before;
            EXPECT_EQ(written.c_str()[c.text.size()], '\0') << "over " << before;
            ItemString shared = before;
            std::memcpy(shared.Overwrite(c.text.size(), true), c.text.data(), c.text.size());
            const ItemString copy = shared;
            EXPECT_EQ(copy.view(), c.text);
            if (c.text.size() > ItemString::kInlineCapacity) {
                EXPECT_EQ(copy.data(), shared.data()) << "copies of a shared text share its bytes";
            }
        }
    }
}

TEST(ItemStringTest, AssignsFromItsOwnBytes) {
    ItemString longText = "https://example.org/path";
    longText = longText.view().substr(8);
    EXPECT_EQ(longText, "example.org/path");
    ItemString shortText = "abcdef";
    shortText = shortText.view().substr(2);
    EXPECT_EQ(shortText, "cdef");
    const ItemString& itself = longText;
    longText = itself;  // self-assignment keeps the value
    EXPECT_EQ(longText, "example.org/path");
    longText += longText.view();
    EXPECT_EQ(longText, "example.org/pathexample.org/path");
}

TEST(ItemStringTest, ReadsLikeAStdString) {
    const ItemString s = "text/html; charset=utf-8";
    EXPECT_EQ(s.find(';'), 9u);
    EXPECT_EQ(s.find("charset"), 11u);
    EXPECT_EQ(s.rfind('t'), 20u);
    EXPECT_EQ(s.substr(0, 9), "text/html");
    EXPECT_THROW((void)s.substr(100), std::out_of_range);
    EXPECT_TRUE(s.starts_with("text/"));
    EXPECT_EQ("type: " + s, "type: text/html; charset=utf-8");
    EXPECT_EQ(s + '!', "text/html; charset=utf-8!");
    EXPECT_LT(ItemString("GET"), ItemString("POST"));
    EXPECT_TRUE(ItemString("abc") < std::string("abd"));
    ItemString grown = "abc";
    grown.resize(8, '-');
    EXPECT_EQ(grown, "abc-----");
    grown.clear();
    EXPECT_TRUE(grown.empty());
}

// Every way a holder of a shared text can change or go: the others keep the text, and the block
// lives until its last holder lets go (the sanitizer build sees a block freed too early).
TEST(ItemStringTest, SharedTextOutlivesEachHolderAndChangesNoOther) {
    const std::string text = "application/javascript; charset=utf-8";
    const std::pair<const char*, std::function<void(ItemString&)>> changes[] = {
        {"assign another text", [](ItemString& s) { s = "text/css; charset=utf-8"; }},
        {"assign a short text", [](ItemString& s) { s = "x"; }},
        {"clear", [](ItemString& s) { s.clear(); }},
        {"append", [](ItemString& s) { s += "; q=1"; }},
        {"resize", [](ItemString& s) { s.resize(4); }},
        {"move out",
         [](ItemString& s) {
             ItemString taken = std::move(s);
             (void)taken;
         }},
        {"move a shared text in",
         [](ItemString& s) { s = ItemString::Shared("other/shared-type"); }},
        {"destroy",
         [](ItemString& s) {
             s.~ItemString();
             new (&s) ItemString();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto original = std::make_unique<ItemString>(ItemString::Shared(text));
        ASSERT_TRUE(original->IsShared());
        ItemString copied = *original;
        ItemString assigned = "before";
        assigned = *original;
        EXPECT_EQ(copied.data(), original->data()) << "a copy shares the bytes";
        EXPECT_EQ(assigned.data(), original->data());
        change(copied);
        EXPECT_EQ(*original, text);
        EXPECT_EQ(assigned, text);
        original.reset();  // the first holder goes first
        EXPECT_EQ(assigned, text);
        EXPECT_EQ(assigned.c_str()[assigned.size()], '\0');
    }
    // A short text needs no block: Shared keeps it in the word like any other.
    EXPECT_FALSE(ItemString::Shared("GET").IsShared());
    EXPECT_EQ(ItemString::Shared("GET"), "GET");
}

TEST(ItemStringTest, CopiesOfASharedTextOnSeveralThreadsKeepItsCount) {
    const ItemString shared = ItemString::Shared("a text copied on several threads at once");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                ItemString copy = shared;
                ItemString another(copy);
                if (another.size() != shared.size()) std::abort();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A lost count would free the block while this copy still holds it.
    ItemString last = shared;
    EXPECT_EQ(last, "a text copied on several threads at once");
}

TEST(ItemTextCacheTest, EqualTextsShareOneBlockAndAnEvictedTextStaysWithItsHolders) {
    ItemTextCache cache;
    ItemString first = cache.Get("firefox.exe *64");
    ItemString second = cache.Get(std::string("firefox.exe *64"));
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(second, "firefox.exe *64");
    // Enough other texts to push the first out of every slot it could hold.
    for (int i = 0; i < 5000; ++i) (void)cache.Get("process-" + std::to_string(i) + ".exe");
    cache.Clear();
    EXPECT_EQ(first, "firefox.exe *64");
    EXPECT_EQ(second, "firefox.exe *64");
    EXPECT_EQ(cache.Get("GET"), "GET");
    EXPECT_EQ(cache.Get(""), "");
}

TEST(ItemTextCacheTest, AFieldSharedAlreadyIsKeptNotCopied) {
    ItemTextCache cache;
    ItemString restored;
    const std::string_view text = "text/html; charset=utf-8";
    std::memcpy(restored.Overwrite(text.size(), true), text.data(), text.size());
    ASSERT_TRUE(restored.IsShared());
    EXPECT_EQ(cache.Share(restored).data(), restored.data()) << "no new block for the same bytes";
    // A later equal text, owned or looked up by value, gets that same block.
    const ItemString owned = text;
    EXPECT_EQ(cache.Share(owned).data(), restored.data());
    EXPECT_EQ(cache.Get(text).data(), restored.data());
    // An owned text the cache does not hold is copied into a shared block of its own.
    const ItemString other = "application/json";
    const ItemString& kept = cache.Share(other);
    EXPECT_TRUE(kept.IsShared());
    EXPECT_NE(kept.data(), other.data());
    EXPECT_EQ(kept, "application/json");
}

// Values that meet on one set of the cache must not take it from each other on every record,
// each time with a new block: two of them keep sharing their first blocks however they
// alternate, and a third pushes out the one used longest ago.
TEST(ItemTextCacheTest, TextsMeetingOnOneSetKeepTheirBlocks) {
    auto setOf = [](const std::string& text) { return std::hash<std::string_view>{}(text) % 256; };
    std::vector<std::string> same;  // long enough for blocks of their own
    for (int i = 0; same.size() < 3; ++i) {
        std::string text = "https://host" + std::to_string(i) + ".example/resource";
        if (same.empty() || setOf(text) == setOf(same.front())) same.push_back(std::move(text));
    }
    const std::string& a = same[0];
    const std::string& b = same[1];
    const std::string& c = same[2];
    ItemTextCache cache;
    const ItemString firstA = cache.Get(a);
    const ItemString firstB = cache.Get(b);
    ASSERT_TRUE(firstA.IsShared());
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(cache.Get(a).data(), firstA.data()) << round;
        EXPECT_EQ(cache.Get(b).data(), firstB.data()) << round;
        EXPECT_EQ(cache.Get(b).data(), firstB.data()) << round;
    }
    (void)cache.Get(a);  // b is now the one used longest ago
    const ItemString firstC = cache.Get(c);
    EXPECT_EQ(firstC, c);
    EXPECT_EQ(cache.Get(a).data(), firstA.data());
    EXPECT_EQ(cache.Get(c).data(), firstC.data());
    const ItemString newB = cache.Get(b);
    EXPECT_EQ(newB, b);
    EXPECT_NE(newB.data(), firstB.data());  // b had left the cache; its holders keep theirs
    EXPECT_EQ(firstB, b);
}

void SetUrl(HttpItem& item, const std::string& url, const std::string& host,
            const std::string& path, const std::string& extra) {
    item.Url = url;
    item.Host = host;
    item.Path = path;
    item.ExtraInfo = extra;
    item.ShareUrlParts();
}

const std::string kUrl = "https://www.example.org/some/long/path/index.html?query=value&more";
const std::string kHost = "www.example.org";
const std::string kPath = "/some/long/path/index.html";
const std::string kExtra = "?query=value&more";

TEST(HttpItemUrlPartsTest, HostPathAndQueryShareTheUrl) {
    HttpItem item;
    SetUrl(item, kUrl, kHost, kPath, kExtra);
    // Without the sharing each part would be a block of its own: the memory it is for.
    EXPECT_TRUE(item.Host.IsPart());
    EXPECT_TRUE(item.Path.IsPart());
    EXPECT_TRUE(item.ExtraInfo.IsPart());
    EXPECT_EQ(item.Host, kHost);
    EXPECT_EQ(item.Path, kPath);
    EXPECT_EQ(item.ExtraInfo, kExtra);
    EXPECT_EQ(item.Path.data(), item.Url.data() + kUrl.find(kPath));
}

TEST(HttpItemUrlPartsTest, PartsThatAreNotRunsOfTheUrlKeepCopies) {
    HttpItem item;
    SetUrl(item, kUrl, "other.host.example", "/not/in/the/url", "?q=1");
    EXPECT_FALSE(item.Host.IsPart());
    EXPECT_FALSE(item.Path.IsPart());
    EXPECT_EQ(item.Host, "other.host.example");
    EXPECT_EQ(item.Path, "/not/in/the/url");
    EXPECT_EQ(item.ExtraInfo, "?q=1");

    // A URL short enough for the word itself has no block to share.
    SetUrl(item, "http:/", "ttp:/", "", "");
    EXPECT_EQ(item.Host, "ttp:/");
}

// Whatever happens to the URL, its parts keep their own text: a part must never read another
// URL's bytes at its old offsets, nor freed ones.
TEST(HttpItemUrlPartsTest, ChangingTheUrlLeavesThePartsIntact) {
    const std::pair<const char*, std::function<void(HttpItem&)>> changes[] = {
        {"assign a longer url", [](HttpItem& i) { i.Url = std::string(500, 'z'); }},
        {"assign a short url", [](HttpItem& i) { i.Url = "x"; }},
        {"clear", [](HttpItem& i) { i.Url.clear(); }},
        {"append", [](HttpItem& i) { i.Url += "#fragment"; }},
        {"resize", [](HttpItem& i) { i.Url.resize(3); }},
        {"overwrite", [](HttpItem& i) { std::memset(i.Url.Overwrite(40), 'w', 40); }},
        {"overwrite short", [](HttpItem& i) { std::memset(i.Url.Overwrite(2), 'w', 2); }},
        {"move out",
         [](HttpItem& i) {
             ItemString taken = std::move(i.Url);
             (void)taken;
         }},
        {"move assign out",
         [](HttpItem& i) {
             ItemString taken = "placeholder text";
             taken = std::move(i.Url);
         }},
        {"move assign in", [](HttpItem& i) { i.Url = ItemString("https://another.example/"); }},
        {"swap",
         [](HttpItem& i) {
             ItemString other = "https://swapped.example/";
             std::swap(i.Url, other);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        HttpItem item;
        SetUrl(item, kUrl, kHost, kPath, kExtra);
        change(item);
        EXPECT_EQ(item.Host, kHost);
        EXPECT_EQ(item.Path, kPath);
        EXPECT_EQ(item.ExtraInfo, kExtra);
        // And the URL can share again afterwards.
        SetUrl(item, kUrl, kHost, kPath, kExtra);
        EXPECT_EQ(item.Path, kPath);
    }
}

TEST(HttpItemUrlPartsTest, PartsOfASharedUrlFollowTheirOwnItemOnly) {
    // Two items hold one shared URL block, each with its parts in it.
    const ItemString url = ItemString::Shared(kUrl);
    HttpItem a;
    HttpItem b;
    for (HttpItem* item : {&a, &b}) {
        item->Url = url;
        item->Host = kHost;
        item->Path = kPath;
        item->ExtraInfo = kExtra;
        item->ShareUrlParts();
        EXPECT_TRUE(item->Path.IsPart());
    }
    EXPECT_EQ(a.Url.data(), b.Url.data());
    a.Url = "https://changed.example/";
    EXPECT_EQ(a.Path, kPath) << "the part became a copy before its URL changed";
    EXPECT_EQ(b.Url, kUrl);
    EXPECT_TRUE(b.Path.IsPart());
    EXPECT_EQ(b.Path, kPath);
    EXPECT_EQ(b.Host, kHost);
}

TEST(HttpItemUrlPartsTest, APartTakenOutOfItsItemIsACopy) {
    ItemString copied;
    ItemString moved;
    {
        HttpItem item;
        SetUrl(item, kUrl, kHost, kPath, kExtra);
        copied = item.Path;
        moved = std::move(item.Host);
        EXPECT_FALSE(copied.IsPart());
        EXPECT_FALSE(moved.IsPart());
        item.Path = "/replaced/by/its/own/text";  // a part assigned becomes its own text
        EXPECT_FALSE(item.Path.IsPart());
        item.Url = "https://changed.example/";
        EXPECT_EQ(item.Path, "/replaced/by/its/own/text");
    }
    // The item is gone; the copies must not point into it.
    EXPECT_EQ(copied, kPath);
    EXPECT_EQ(moved, kHost);
}

std::string Bytes(const ContentPacket& packet) {
    return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size);
}

std::string Join(const ContentPacketList& list) {
    std::string out;
    for (const ContentPacket& p : list) out += Bytes(p) + "|";
    return out;
}

TEST(ContentPacketListTest, KeepsArrivalOrderThroughAppendsRemovalsAndMoves) {
    ContentPacketList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.begin(), list.end());
    list.pop_back();  // nothing to remove: no effect
    for (const char* text : {"one", "", "three", "four"}) {
        ASSERT_TRUE(AppendContentPacket(text, static_cast<int32_t>(strlen(text)), list));
    }
    EXPECT_EQ(Join(list), "one||three|four|");
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(Bytes(list.front()), "one");
    EXPECT_EQ(Bytes(list.back()), "four");

    list.pop_back();
    EXPECT_EQ(Join(list), "one||three|");
    AppendContentPacket("five", 4, list);
    EXPECT_EQ(Join(list), "one||three|five|");

    ContentPacketList moved = std::move(list);
    EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty, and usable
    AppendContentPacket("again", 5, list);
    EXPECT_EQ(Join(list), "again|");
    EXPECT_EQ(Join(moved), "one||three|five|");
    moved = std::move(list);
    EXPECT_EQ(Join(moved), "again|");

    while (!moved.empty()) moved.pop_back();
    AppendContentPacket("last", 4, moved);
    EXPECT_EQ(Join(moved), "last|");
    moved.clear();
    EXPECT_EQ(moved.size(), 0u);
}

TEST(ContentPacketListTest, RefusesASizeItCouldNotStore) {
    ContentPacketList list;
    EXPECT_THROW(list.emplace_back(kMaxContentPacketSize + 1), std::length_error);
    EXPECT_THROW(list.emplace_back(-1), std::length_error);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.emplace_back(kMaxContentPacketSize).Size, kMaxContentPacketSize);
}

}  // namespace
