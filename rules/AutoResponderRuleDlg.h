// The editor of one Auto-Responder rule ("Add Rule"/"Edit Rule"): name, application, protocol,
// the request header patterns that trigger it, and the answer: a response header and a body
// that is either typed text or a chosen file. The header's Content-Length follows whichever of
// the two was set last, and a chosen file also sets its Content-Type.
#pragma once

#include "ToolsRuleDialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RuleGridWidget;

class CAutoResponderRuleDlg final : public CToolsRuleDialog {
    Q_OBJECT
public:
    // The answer of a new rule from the add button, and of one made from a transaction.
    static constexpr const char* kNewHeader =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13";
    static constexpr const char* kNewContent = "<html></html>";
    static constexpr const char* kSampleHeader =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 46";
    static constexpr const char* kSampleContent = "<html><body><h1>My Headline</h1></body></html>";

    explicit CAutoResponderRuleDlg(int addMode, QWidget* parent = nullptr);

    void InitDialog() override;

    // The rule's fields as the editor shows them.
    std::string Name;
    MatchList MatchRequest;
    std::string App;
    int32_t Protocol = 0;
    std::string ResponseHeader = kNewHeader;
    std::string ResponseContent = kNewContent;
    std::string ResponseFile;

    // Copies the fields the editor shows into a rule and back (never Enabled).
    void LoadFrom(const AutoResponderRule& rule);
    void StoreTo(AutoResponderRule& rule) const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* AppCombo() const { return m_app; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    RuleGridWidget* Grid() const { return m_grid; }
    QPlainTextEdit* HeaderEdit() const { return m_header; }
    QPlainTextEdit* ContentEdit() const { return m_content; }
    QLineEdit* FileEdit() const { return m_file; }
    QPushButton* FileButton() const { return m_browse; }

protected:
    void OnOK() override;

private:
    // Takes what the controls show into the fields. The two boxes are taken only when their text
    // differs from what the editor last put there, so a stored header or body that a box cannot
    // show byte for byte (line ends, bytes that are not UTF-8) stays as it was.
    void TakeControls();
    // Puts the fields into the controls without firing the content handler.
    void ShowFields();
    void OnContentEdited();
    void OnChooseFile();

    QLineEdit* m_name;
    QComboBox* m_app;
    QComboBox* m_protocol;
    RuleGridWidget* m_grid;
    QPlainTextEdit* m_header;
    QPlainTextEdit* m_content;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QString m_shownHeader;
    QString m_shownContent;
};

// Whether the file can be read as a response body; its size, or why not.
bool ReadableResponseFile(const std::string& path, uint64_t* size, std::string* why);
