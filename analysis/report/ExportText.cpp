/*
 * Cleans cell texts for HTML and TSV output, and checks, repairs or cuts UTF-8. The HTML escape
 * copies each run of ordinary characters in one append, while the TSV cleaner appends first and
 * then blanks the separators in place. One helper measures each well-formed UTF-8 sequence, and
 * validation, repair and truncation all walk the text with it.
 */
#include "ExportText.h"

#include <cstdint>

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    // Start of the run of ordinary characters not yet copied to out; the default case skips the
    // flush so the run keeps growing.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            default:
                continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    // The tail after the last special character; for text with none, this is the whole text in one
    // append.
    out.append(text.substr(plain));
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtmlEscaped(out, text);
    return out;
}

void AppendTsvCell(std::string& out, std::string_view text) {
    // Only the part appended here is scanned, so what out already held keeps its tabs and line
    // breaks.
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    }
}

std::string CleanTsvCell(std::string_view text) {
    std::string out;
    AppendTsvCell(out, text);
    return out;
}

namespace {

// Length of the well-formed sequence at text[i], or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    // Leads C0, C1 and F5 to FF reach the final else and give 0. For E0, a second byte of 80 to 9F
    // would spell an overlong form, so only A0 and up pass.
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well-formed, so the caller handles its lead
    // byte on its own.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string MakeValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = Utf8SequenceLength(text, i);
        // Only one byte is replaced before the scan resumes. A cut three-byte sequence E2 82 at
        // the end thus gives two replacement characters, one for E2 and one for the continuation
        // byte 82.
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string_view TruncateUtf8(std::string_view text, size_t maxChars) {
    size_t i = 0;
    for (size_t chars = 0; i < text.size() && chars < maxChars; ++chars) {
        const size_t n = Utf8SequenceLength(text, i);
        // A byte that starts no well-formed sequence counts as one code point, so the loop always
        // advances. A maxChars of 0 returns an empty view.
        i += n ? n : 1;
    }
    return text.substr(0, i);
}
