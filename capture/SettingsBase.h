// Settings documents: XML documents sent to the capture engine over the "settings" channel and
// kept by the engine in "settings.xml". Nothing here reports failures to the user: a file that is
// missing or not well-formed leaves a document as it was, an export that cannot be written writes
// nothing.
#pragma once

#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlNode;

class SettingsBase {
public:
    // Sends this document to the engine (fire and forget).
    virtual void Send() = 0;
    // The file that holds this kind of document; "" when it has none.
    virtual std::string GetFilePath() const = 0;
    // Appends this document under a TinyXML document node.
    virtual void ToXml(TiXmlNode* node) const = 0;
    // Reads this document from a TinyXML document node.
    virtual void FromXml(const TiXmlNode* node) = 0;

    // Serialises the document now, on the caller's thread, and writes it as one record of `kind`
    // on a detached thread; later changes to the document do not affect what is sent.
    void SendDocument(int kind) const;

    // The printed document (four blanks per level, "\n" line breaks), or "" on any failure.
    std::string ToXmlString() const;

    // Applies the file's document when it parses; any failure leaves this document unchanged.
    void LoadFromFile(const std::string& path);

    // Writes the document to the file, created or overwritten; failures are ignored.
    void SaveToFile(const std::string& path) const;

protected:
    SettingsBase() = default;
    SettingsBase(const SettingsBase&) = default;
    SettingsBase& operator=(const SettingsBase&) = default;
    // Not virtual: documents are never owned through this base.
    ~SettingsBase() = default;
};

// Replaces a settings file with the text: written beside it and renamed over it, so that a reader
// (or a crash) finds the old file or the new one, never a torn mix. False, with the reason in
// *error, when the file could not be replaced; the old one is then left as it was.
bool WriteSettingsFileText(const std::string& path, std::string_view text,
                           std::string* error = nullptr);

// The common application data folder followed by "/TracewellPro", created when missing;
// "" when the platform cannot name the common application data folder.
std::string GetSettingsFolder();

// Reads and parses an XML file the way the settings loader does: line ends folded to "\n",
// nesting bounded, TinyXML kept inside its buffer. False when the file cannot be read
// (*unreadable set) or is not well-formed XML.
bool ParseSettingsFile(const std::string& path, TiXmlDocument* document,
                       bool* unreadable = nullptr);
// The same for a file's bytes already read.
bool ParseSettingsText(std::string_view raw, TiXmlDocument* document);
// True when a parsed document is a settings document: its root is the settings element.
bool IsSettingsDocument(const TiXmlDocument& document);
