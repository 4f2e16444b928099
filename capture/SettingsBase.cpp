#include "SettingsBase.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "SettingsXmlDepth.h"

namespace {

// XML line ends are one "\n": CR LF and lone CR become LF before parsing, as TinyXML's own file
// loader does.
std::string NormalizeLineEnds(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

}  // namespace

std::string SettingsBase::ToXmlString() const {
    try {
        TiXmlDocument document;
        ToXml(&document);
        TiXmlPrinter printer;
        printer.SetIndent("    ");
        printer.SetLineBreak("\n");
        document.Accept(&printer);
        return printer.Str();
    } catch (...) {
        return {};
    }
}

bool ParseSettingsFile(const std::string& path, TiXmlDocument* document, bool* unreadable) {
    if (unreadable) *unreadable = false;
    try {
        // Not waited on: a pipe or a device under the name is as unreadable as a missing file.
        const int fd =
            path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        std::string raw;
        char buffer[65536];
        while (ok) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            raw.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        if (!ok) {
            if (unreadable) *unreadable = true;
            return false;
        }
        return ParseSettingsText(raw, document);
    } catch (...) {
        return false;
    }
}

bool ParseSettingsText(std::string_view raw, TiXmlDocument* document) {
    try {
        std::string text = NormalizeLineEnds(raw);
        if (!XmlNestingWithin(text, kMaxSettingsXmlDepth)) return false;
        // TinyXML's UTF-8 reader steps over a whole multi-byte sequence from its lead byte, even
        // when the text ends inside it; the padding keeps that step inside the buffer.
        text.append(8, '\0');
        document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        return !document->Error();
    } catch (...) {
        return false;
    }
}

bool IsSettingsDocument(const TiXmlDocument& document) {
    const TiXmlElement* root = document.RootElement();
    return root != nullptr && root->ValueStr() == "TracewellPro";
}

void SettingsBase::LoadFromFile(const std::string& path) {
    try {
        TiXmlDocument document;
        // A settings file that cannot be read is as good as a missing one.
        if (ParseSettingsFile(path, &document)) FromXml(&document);
    } catch (...) {
    }
}

void SettingsBase::SaveToFile(const std::string& path) const {
    try {
        std::string text = ToXmlString();
        if (text.empty() || path.empty()) return;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
        // The export says nothing when it cannot be written.
    }
}
