// Settings documents: XML documents sent to the capture engine over the "settings" channel and
// kept by the engine in "settings.xml". Documents report no failures to the user: a file that is
// missing or not well-formed leaves a document as it was, an export that cannot be written writes
// nothing. Problems of the common settings folder itself are said once on the standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
    // LoadFromFile of the common settings file, when SettingsFileIsTrusted; otherwise the
    // problem is reported once and this document stays unchanged.
    void LoadFromTrustedFile(const std::string& path);

    // Writes the document to the file, created or overwritten; failures are ignored.
    void SaveToFile(const std::string& path) const;

protected:
    SettingsBase() = default;
    SettingsBase(const SettingsBase&) = default;
    SettingsBase& operator=(const SettingsBase&) = default;
    // Not virtual: documents are never owned through this base.
    ~SettingsBase() = default;
};

// The settings folder, created when missing (0755: every user reads the engine's settings.xml
// there, only its owner changes it). With PROGRAMDATA set: $PROGRAMDATA/TracewellPro. Without
// it: the machine-wide /var/lib/TracewellPro for root, and for an account that has it already as
// its own (or shared with its group) and may write it; for any other account a folder of its
// own, $XDG_DATA_HOME/TracewellPro (~/.local/share/TracewellPro). "" when the platform cannot
// name the common application data folder. A folder that cannot be made is reported once.
std::string GetSettingsFolder();

// Who besides its owner may change the settings folder and settings.xml: nobody, or one group
// (an engine running under another account than the window it serves).
struct SettingsSharing {
    bool withGroup = false;
    unsigned groupId = 0;
};

// Makes the settings folder when missing (0755, or 02770 of the group when shared) and gives a
// folder of the caller's own to the group asked for. False, with *error in plain words, when it
// cannot be made or written by this user, or when users other than its owner (and group) could
// change what it holds.
bool PrepareSettingsFolder(const std::string& folder, const SettingsSharing& sharing,
                           std::string* error);

// Writes the document as folder/settings.xml: written beside it and renamed over it, so that a
// crash leaves the old file or the new one, never a torn mix; 0644 (0660 of the group when
// shared) whatever the umask. False, with *error in plain words, when it could not be written.
bool WriteSettingsFile(const std::string& folder, const std::string& document,
                       const SettingsSharing& sharing, std::string* error);

// Whether a settings file may be applied: false, with *problem in plain words, when it is a
// link or not a regular file, when it or its folder belongs to another account than this one or
// root (in a set-group-id folder shared with a group of this account's, that group may own the
// file), or when users other than its owner (and that group) could change it; anything such a
// user wrote there would become the engine's rules. A missing file is no problem.
bool SettingsFileIsTrusted(const std::string& path, std::string* problem);
// The same check made on the opened file: its descriptor (read-only, close-on-exec) when it may
// be applied, else -1 with *problem in plain words, or empty when there is no file.
int OpenTrustedSettingsFile(const std::string& path, std::string* problem);

// Writes a settings problem on the standard error output, once per process for each text, and
// hands it to the listener, on the reporting thread.
void ReportSettingsProblemOnce(const std::string& text);
// Every problem reported so far, in order; a window shows those said before it was made.
std::vector<std::string> ReportedSettingsProblems();
// Receives each settings problem as it is first reported; an empty function removes it.
void SetSettingsProblemListener(std::function<void(const std::string&)> listener);

// Reads and parses an XML file the way the settings loader does: line ends folded to "\n",
// nesting bounded, TinyXML kept inside its buffer. False when the file cannot be read
// (*unreadable set) or is not well-formed XML.
bool ParseSettingsFile(const std::string& path, TiXmlDocument* document,
                       bool* unreadable = nullptr);
// The same for a file's bytes already read.
bool ParseSettingsText(std::string_view raw, TiXmlDocument* document);
// True when a parsed document is a settings document: its root is the settings element.
bool IsSettingsDocument(const TiXmlDocument& document);
