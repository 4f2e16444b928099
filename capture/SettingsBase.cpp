#include "SettingsBase.h"

#include <tinyxml.h>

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
        std::ifstream file;
        if (!path.empty()) file.open(path, std::ios::binary);
        std::string raw;
        if (file)
            raw.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (!file.is_open() || file.bad()) {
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
