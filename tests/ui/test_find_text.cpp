// The text search under every find command: the searcher's options on ASCII and UTF-8 text, a
// body searched as one text across its packets, and the search of one transaction cut into
// slices.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "../capture/test_item_har_source.h"
#include "app/SearchText.h"
#include "find/ItemSearch.h"

namespace {

struct SearchCase {
    const char* name;
    bool matchCase, wholeWord;
    std::string text;
    std::string pattern;
    // Offsets count bytes, so each multi-byte letter before a hit counts once per byte.
    int expected;  // byte offset of the first hit, -1 for none
};

TEST(TextSearcher, OptionsOnAsciiAndUtf8) {
    // In the CJK case two three-byte characters precede the hit, giving 6. In "un caf..." the hit
    // starts after three ASCII bytes, giving 3.
    const SearchCase cases[] = {
        {"folded ASCII", false, false, "Hello World", "wORLD", 6},
        {"match case refuses another case", true, false, "Hello World", "world", -1},
        {"match case finds its own case", true, false, "Hello World", "World", 6},
        {"whole word at a dot", false, true, "my app.js", "app", 3},
        {"whole word refuses a longer word", false, true, "apple", "app", -1},
        {"whole word passes over a part to a later word", false, true, "apple app", "app", 6},
        {"whole word at the very start and end", false, true, "app", "app", 0},
        {"accented letter matches itself", true, false, "caf\xC3\xA9 au lait", "caf\xC3\xA9", 0},
        {"accented letter folds: \xC3\x89 finds \xC3\xA9", false, false, "un caf\xC3\xA9",
         "CAF\xC3\x89", 3},
        {"match case keeps \xC3\x89 and \xC3\xA9 apart", true, false, "un caf\xC3\xA9",
         "CAF\xC3\x89", -1},
        {"an accented letter is a word character", false, true, "caf\xC3\xA9", "caf", -1},
        {"Turkish letters of a real body fold", false, false,
         "nofollow'>Yurtd\xC4\xB1\xC5\x9F\xC4\xB1 E\xC4\x9Fitim</a>",
         "YURTD\xC4\xB1\xC5\x9E\xC4\xB1 E\xC4\x9EITIM", 10},
        {"dotted capital I is not the dotless i", false, false,
         "nofollow'>Yurtd\xC4\xB1\xC5\x9F\xC4\xB1 E\xC4\x9Fitim</a>",
         "YURTD\xC4\xB0\xC5\x9E\xC4\xB0", -1},
        {"CJK", false, false, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87",
         "\xE8\xAA\x9E\xE3\x81\xAE", 6},
        {"CJK whole word between blanks", false, true, "x \xE6\x97\xA5\xE6\x9C\xAC y",
         "\xE6\x97\xA5\xE6\x9C\xAC", 2},
        {"emoji", false, false, "privacy. \xE2\x9C\xA8\">", "\xE2\x9C\xA8", 9},
        {"emoji is a symbol, so a word next to it is whole", false, true,
         "\xE2\x9C\xA8love\xE2\x9C\xA8", "LOVE", 3},
        {"Kelvin sign folds to k", false, false, "5 \xE2\x84\xAA", "k", 2},
        {"Kelvin sign inside a word", false, false, "an O\xE2\x84\xAA", "ok", 3},
        {"long s before a rare letter", false, false, "x\xC5\xBFZ", "SZ", 1},
        {"found by a rare letter after common ones", false, false, "tea teaz", "EAZ", 5},
        {"a rare letter at the end of a whole word", false, true, "teaz teaz.", "TEAZ", 0},
        {"an en dash is punctuation for whole words", false, true,
         "Home \xE2\x80\x93"
         "ArcelorMittal",
         "ArcelorMittal", 8},
        {"a lone high byte matches only itself", true, false, "ab\xFF\x63", "\xFF\x63", 2},
        {"a lone high byte never equals a letter", false, false, "ab\xFF\x63", "bc", -1},
        {"an empty pattern never hits", false, false, "abc", "", -1},
    };
    // Each case searches the whole text, from offset 0 to its size. Find returns an optional hit
    // whose Offset is converted here, with -1 for no hit.
    for (const SearchCase& c : cases) {
        const TextSearcher searcher(c.pattern, c.matchCase, c.wholeWord);
        const auto hit = searcher.Find(c.text.data(), c.text.size(), 0, c.text.size());
        EXPECT_EQ(hit ? static_cast<int>(hit->Offset) : -1, c.expected) << c.name;
    }
    // Contains: an empty pattern is in every text (a header always holds it).
    EXPECT_TRUE(TextSearcher("", false, false).Contains("x"));
    EXPECT_TRUE(TextSearcher("", true, true).Contains(""));
    // A non-empty pattern, though, is never in an empty text.
    EXPECT_FALSE(TextSearcher("x", false, false).Contains(""));
}

TEST(SearchText, BoundsAndBytes) {
    const std::string high =
        "ab\xC3\xA9"
        "cd";  // "abécd"
    struct {
        const char* name;
        std::string data;
        const char* pattern;
        // start is the first offset tried. A hit must end by the smaller of end and limit, and a
        // negative end leaves limit alone to bound it.
        int start, end, limit;
        bool matchCase;
        int expected;
    } const cases[] = {
        {"folded letters match", "Hello", "LL", 0, 5, 5, false, 2},
        {"match case refuses other case", "Hello", "LL", 0, 5, 5, true, -1},
        {"match case finds same case", "Hello", "ll", 0, 5, 5, true, 2},
        {"pattern longer than window", "Hello", "Hello!", 0, 5, 5, false, -1},
        {"empty pattern", "Hello", "", 0, 5, 5, false, -1},
        {"match ending exactly at the bound", "Hello", "lo", 0, 5, 5, false, 3},
        {"match past the smaller bound is not found", "Hello", "lo", 0, 5, 4, false, -1},
        {"smaller bound is end", "Hello", "lo", 0, 4, 5, false, -1},
        {"start beyond the last position", "Hello", "lo", 4, 5, 5, false, -1},
        {"start at the last position", "Hello", "lo", 3, 5, 5, false, 3},
        {"search starts at start", "abcabc", "abc", 1, 6, 6, false, 3},
        {"UTF-8 text matches itself", high, "\xC3\xA9", 0, 6, 6, true, 2},
        {"a match runs through a multi-byte letter", high,
         "B\xC3\xA9"
         "C",
         0, 6, 6, false, 1},
        {"upper-case accented letter finds the lower one", high, "\xC3\x89", 0, 6, 6, false, 2},
        {"half a letter is no letter", high, "b\xC3", 0, 6, 6, false, -1},
        {"negative end counts as huge, limit bounds", "Hello", "lo", 0, -1, 5, false, 3},
        {"negative start reads nothing before the data", "Hello", "He", -3, 5, 5, false, -1},
    };
    // For "lo" in "Hello", the hit at 3 ends at 5. It is found with both bounds at 5, and lost
    // when either one is 4.
    for (const auto& c : cases) {
        EXPECT_EQ(SearchText(c.data.c_str(), c.pattern, c.start, c.end, c.limit, c.matchCase),
                  c.expected)
            << c.name;
    }
    // A null text or a null pattern gives -1.
    EXPECT_EQ(SearchText(nullptr, "a", 0, 1, 1, false), -1);
    EXPECT_EQ(SearchText("a", nullptr, 0, 1, 1, false), -1);
}

// Cuts the body into packets of packetSize bytes, the last one shorter. For example, 5000 bytes at
// 4093 give 4093 and 907. An empty body gives an empty list, and each append is expected to
// succeed.
ContentPacketList Packets(const std::string& body, size_t packetSize) {
    ContentPacketList packets;
    for (size_t at = 0; at < body.size(); at += packetSize) {
        const size_t n = std::min(packetSize, body.size() - at);
        EXPECT_TRUE(AppendContentPacket(body.data() + at, static_cast<int32_t>(n), packets));
    }
    return packets;
}

// The largest real body of the shared captures that takes several packets.
std::string LargestRealBody() {
    // Only response bodies are joined. A larger body replaces the best so far, and a tie keeps the
    // earlier one.
    std::string best;
    for (const auto& item : LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har")) {
        std::string body;
        for (const ContentPacket& p : item->ResponseContent) {
            body.append(reinterpret_cast<const char*>(p.Data()), static_cast<size_t>(p.Size));
        }
        if (body.size() > best.size()) best = std::move(body);
    }
    return best;
}

TEST(ContentContains, AMatchAcrossEveryPacketBoundaryOfARealBody) {
    const std::string real = LargestRealBody();
    ASSERT_GT(real.size(), 3u * kMaxContentPacketSize) << "needs a body of several packets";
    // A token that occurs nowhere in the body, non-ASCII included, so that only the one placed
    // across the boundary can be found.
    const std::string token =
        " Zq\xC3\xA9\xE2\x9C\xA8"
        "ax7jK ";
    const std::string pattern =
        "zq\xC3\x89\xE2\x9C\xA8"
        "AX7Jk";  // other case, no blanks
    // The token's opening letters must not occur in the body, so only the planted copy can match.
    ASSERT_EQ(real.find("Zq\xC3\xA9"), std::string::npos);
    const TextSearcher folded(pattern, false, false);
    const TextSearcher word(pattern, false, true);
    // The token without its two blanks, with match case and whole word; the blanks around the
    // planted copy make it a whole word.
    const TextSearcher exact(token.substr(1, token.size() - 2), true, true);
    // Found by its rare "j", three bytes into the hit, rather than by its first letter.
    const TextSearcher anchored("AX7J", false, false);
    // Before anything is planted nothing is found, so every later hit is the planted token.
    EXPECT_FALSE(ContentContains(Packets(real, kMaxContentPacketSize), folded));

    const size_t packet = kMaxContentPacketSize;
    // Each multiple of the packet size inside the body is a boundary.
    for (size_t boundary = packet; boundary < real.size(); boundary += packet) {
        // Every split of the token over the boundary, from one byte before it to one after.
        for (size_t before = 1; before < token.size(); ++before) {
            std::string body = real;
            // The token overwrites bytes instead of being inserted, so the boundaries stay at the
            // same offsets. The token is 14 bytes, so before runs from 1 to 13. At 1 only its
            // leading blank lies before the boundary; at 13, all but its trailing blank.
            body.replace(boundary - before, token.size(), token);
            const ContentPacketList packets = Packets(body, packet);
            const std::string where =
                "boundary " + std::to_string(boundary) + ", split " + std::to_string(before);
            EXPECT_TRUE(ContentContains(packets, folded)) << where;
            EXPECT_TRUE(ContentContains(packets, word)) << where;
            EXPECT_TRUE(ContentContains(packets, exact)) << where;
            EXPECT_TRUE(ContentContains(packets, anchored)) << where;
        }
    }
    // Awkward packet sizes: one byte, three bytes (splitting every multi-byte letter).
    std::string body = real.substr(0, 5000);
    // The 14-byte token goes at offset 4000 of the first 5000 bytes. With 1- and 3-byte packets it
    // is spread over many packets; 4093-byte packets make two.
    body.replace(4000, token.size(), token);
    for (size_t size : {1u, 3u, 4093u}) {
        EXPECT_TRUE(ContentContains(Packets(body, size), folded)) << size;
        EXPECT_TRUE(ContentContains(Packets(body, size), word)) << size;
    }
}

TEST(ContentContains, WholeWordAndEmptyAtTheEdgesOfABody) {
    // Whole word means the letters just before and just after "app" decide a hit, even when they
    // lie in another packet.
    const TextSearcher app("app", false, true);
    struct {
        const char* name;
        std::vector<std::string> packets;
        bool expected;
    } const cases[] = {
        {"a word that ends the body", {"my ", "app"}, true},
        {"a word that ends a packet but goes on in the next", {"my app", "le pie"}, false},
        {"a word that starts a packet after a letter", {"my sn", "app"}, false},
        {"a word that starts a packet after a blank", {"my ", "app.js"}, true},
        {"no packets", {}, false},
        {"empty packets around the word", {"", "app", ""}, true},
    };
    for (const auto& c : cases) {
        ContentPacketList packets;
        // Each string goes through AppendContentPacket in order, the empty ones too, with no check
        // of the result.
        for (const std::string& p : c.packets) {
            AppendContentPacket(p.data(), static_cast<int32_t>(p.size()), packets);
        }
        EXPECT_EQ(ContentContains(packets, app), c.expected) << c.name;
    }
    // ContentContains finds the empty pattern in no body, unlike TextSearcher::Contains, which
    // finds it in any text.
    ContentPacketList some;
    AppendContentPacket("abc", 3, some);
    EXPECT_FALSE(ContentContains(some, TextSearcher("", false, false)))
        << "no body holds the empty text";
}

TEST(ItemSearch, ScopesAndSlicesOfOneTransaction) {
    HttpItem item;
    item.Id = 7;
    // The header holds a two-byte letter, so the folded pattern must match across it.
    item.RequestHeader = "GET /caf\xC3\xA9 HTTP/1.1\r\nHost: example.org\r\n\r\n";
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    std::string body(200000, 'x');
    // "needle" starts two bytes before the end of the third packet, so 2 of its bytes end that
    // packet and 4 begin the fourth.
    body.replace(kMaxContentPacketSize * 3 - 2, 6, "needle");
    item.ResponseContent = Packets(body, kMaxContentPacketSize);

    struct {
        const char* name;
        const char* pattern;
        SearchScope scope;
        bool hit;
    } const cases[] = {
        {"request header", "CAF\xC3\x89", SearchScope::HeadersAndContent, true},
        {"response header only", "text/html", SearchScope::HeadersOnly, true},
        {"headers only never looks at the body", "needle", SearchScope::HeadersOnly, false},
        {"content only never looks at the headers", "example.org", SearchScope::ContentOnly, false},
        {"body across packets", "NEEDLE", SearchScope::ContentOnly, true},
        {"everything, nothing there", "haystack", SearchScope::HeadersAndContent, false},
    };
    for (const auto& c : cases) {
        const TextSearcher searcher(c.pattern, false, false);
        ItemSearch whole(searcher, c.scope);
        // With a deadline that never expires, one Step finishes the item, so the result is Hit or
        // Miss, never More.
        const ItemSearch::Result once = whole.Step(item, QDeadlineTimer(QDeadlineTimer::Forever));
        EXPECT_EQ(once, c.hit ? ItemSearch::Result::Hit : ItemSearch::Result::Miss) << c.name;

        // The same with a deadline that has always passed: one packet per step, and the
        // needle split between two steps must still be found.
        ItemSearch sliced(searcher, c.scope);
        ItemSearch::Result result = ItemSearch::Result::More;
        int steps = 0;
        // Capped at 100 steps, so a search that keeps returning More still ends, and the
        // comparison below then fails.
        while (result == ItemSearch::Result::More && steps < 100) {
            result = sliced.Step(item, QDeadlineTimer(0));
            ++steps;
        }
        EXPECT_EQ(result, once) << c.name;
        // The needle ends in the fourth packet, so with one packet per step the hit cannot come
        // before the third step.
        if (c.scope == SearchScope::ContentOnly && c.hit) {
            EXPECT_GT(steps, 2) << c.name;
        }
    }
}

}  // namespace
