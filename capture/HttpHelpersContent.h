// Renderings of bodies (packet lists) as text or hex, and writing them out.
//
// Writers take an open std::ostream rather than a dialog or a file name chosen here: the caller
// owns the choice of file (a save dialog, an export path) and the stream's mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "HttpItem.h"

// False when one of the first min(n, 1024) bytes is a control character other than white space
// (0x01-0x08, 0x0E-0x1F, 0x7F). NUL, 0x09-0x0D and bytes from 0x80 up pass.
bool IsTextData(const uint8_t* bytes, size_t n);
// Samples about the first 1024 bytes of the body, packet by packet; true for an empty body.
bool IsTextContent(const ContentPacketList& list);
// The whole body as one string when every packet's first 1024 bytes look like text, else "".
std::string ContentToText(const ContentPacketList& list);
// 68-character lines of 16 bytes: hex pairs, "|" at column 48, printable bytes from column 50.
std::string HexDumpBytes(const uint8_t* bytes, size_t n);
// Hex of each packet in turn; stops with a notice once the text passes 65536 characters.
std::string ContentToHex(const ContentPacketList& list);

// header (up to its first NUL) when withHeader, then every packet's bytes. False when the
// stream failed.
bool WriteHeaderAndContent(std::ostream& file, std::string_view header,
                           const ContentPacketList& list, bool withHeader);
// Request part, "\r\n", response part. A part is the header and body when withContent (the
// header only if withHeaders too), the header alone when only withHeaders. False for no item or
// a failed stream.
bool WriteItemToFile(std::ostream& file, const HttpItem* item, bool withHeaders, bool withContent);
// Creates or truncates the file at path and writes the response body to it. False for no item,
// a file that cannot be created or a failed write.
bool SaveResponseContent(const HttpItem* item, const std::string& path);
