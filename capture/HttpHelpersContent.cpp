/*
 * Turns captured bodies, which are lists of packets, into text or hex dumps and writes them to
 * streams. The text checks look at no more than 1024 bytes of each packet, through SampleSize and
 * IsTextData. ContentToText and ContentToHex then join the packets. The writers share
 * WritePackets, and they cut a header at its first NUL with UpToNul.
 */
#include "HttpHelpersContent.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr size_t kTextSample = 1024;
constexpr size_t kHexLine = 68;
constexpr size_t kHexLimit = 65536;
constexpr const char kHexTooLarge[] =
    "\r\n\r\nThe data is too large to view in the HEX viewer. You can save the HTTP content to "
    "a file and view it in an external viewer.\r\n";

size_t SampleSize(const ContentPacket& packet) {
    // A negative packet size counts as 0.
    return std::min(static_cast<size_t>(std::max(packet.Size, 0)), kTextSample);
}

bool WritePackets(std::ostream& file, const ContentPacketList& list) {
    for (const ContentPacket& packet : list) {
        file.write(reinterpret_cast<const char*>(packet.Data()), packet.Size);
    }
    // A failed write leaves the stream's failbit set, so checking once after the loop catches a
    // failure in any packet.
    return static_cast<bool>(file);
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

bool IsTextData(const uint8_t* bytes, size_t n) {
    // A null buffer has nothing that can fail the check.
    if (bytes == nullptr) return true;
    const size_t count = std::min(n, kTextSample);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if ((c >= 0x01 && c <= 0x08) || (c >= 0x0E && c <= 0x1F) || c == 0x7F) return false;
    }
    return true;
}

bool IsTextContent(const ContentPacketList& list) {
    size_t tested = 0;
    for (const ContentPacket& packet : list) {
        // The limit is checked before each packet, so a packet that starts under it is still
        // sampled up to its own 1024 bytes. For example, packets of 1000 and 800 bytes are sampled
        // as 1800 bytes.
        if (tested >= kTextSample) break;
        const size_t sample = SampleSize(packet);
        if (!IsTextData(packet.Data(), sample)) return false;
        tested += sample;
    }
    return true;
}

std::string ContentToText(const ContentPacketList& list) {
    size_t total = 0;
    for (const ContentPacket& packet : list) {
        // Every packet is checked, not just the first 1024 bytes of the body. One packet that
        // looks binary anywhere makes the whole result "".
        if (!IsTextData(packet.Data(), SampleSize(packet))) return "";
        total += static_cast<size_t>(packet.Size);
    }
    std::string text;
    text.reserve(total);
    for (const ContentPacket& packet : list) {
        text.append(reinterpret_cast<const char*>(packet.Data()), packet.Size);
    }
    return text;
}

std::string HexDumpBytes(const uint8_t* bytes, size_t n) {
    if (bytes == nullptr || n == 0) return "";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    static const std::string kTemplate = [] {
        std::string line(kHexLine, ' ');
        line[48] = '|';
        line[66] = '\r';
        line[67] = '\n';
        return line;
    }();
    // The + 1 leaves room for a partial last row. When n is a multiple of 16 the extra row stays
    // blank; for example, n = 32 gives three rows.
    const size_t lines = n / 16 + 1;
    std::string out;
    out.reserve(lines * kHexLine);
    for (size_t line = 0; line < lines; ++line) out += kTemplate;
    for (size_t i = 0; i < n; ++i) {
        // Byte i goes to row i / 16, with its hex pair at column 3k and its character at column 50
        // + k. For example, i = 17 goes to row 1, columns 3-4 and 51. A byte that is not printable
        // leaves the template's space.
        char* row = out.data() + (i / 16) * kHexLine;
        const size_t k = i % 16;
        const uint8_t c = bytes[i];
        row[3 * k] = kDigits[c >> 4];
        row[3 * k + 1] = kDigits[c & 0x0F];
        if (c >= 0x20 && c <= 0x7E) row[50 + k] = static_cast<char>(c);
    }
    return out;
}

std::string ContentToHex(const ContentPacketList& list) {
    std::string out;
    for (const ContentPacket& packet : list) {
        out += HexDumpBytes(packet.Data(), static_cast<size_t>(std::max(packet.Size, 0)));
        // The limit is checked only after a whole packet has been added, so the text can pass
        // 65536 by up to one packet's dump.
        if (out.size() > kHexLimit) {
            out += kHexTooLarge;
            break;
        }
    }
    return out;
}

bool WriteHeaderAndContent(std::ostream& file, std::string_view header,
                           const ContentPacketList& list, bool withHeader) {
    if (withHeader) {
        const std::string_view text = UpToNul(header);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return WritePackets(file, list);
}

bool WriteItemToFile(std::ostream& file, const HttpItem* item, bool withHeaders, bool withContent) {
    if (item == nullptr) return false;
    // With both flags false a part writes nothing, but the "\r\n" between the parts is still
    // written.
    auto writePart = [&](std::string_view header, const ContentPacketList& list) {
        if (withContent) {
            WriteHeaderAndContent(file, header, list, withHeaders);
        } else if (withHeaders) {
            const std::string_view text = UpToNul(header);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
    };
    writePart(item->RequestHeader, item->RequestContent);
    file.write("\r\n", 2);
    writePart(item->ResponseHeader, item->ResponseContent);
    return static_cast<bool>(file);
}

bool SaveResponseContent(const HttpItem* item, const std::string& path) {
    if (item == nullptr) return false;
    // Binary mode writes the bytes unchanged, and trunc drops any earlier content of the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    WritePackets(file, item->ResponseContent);
    // Closing flushes the file, so fail() afterwards also catches an error that happens during the
    // final flush.
    file.close();
    return !file.fail();
}
