/*
 * Builds and runs the editor of one Auto-Responder rule, keeping the public fields as the rule's
 * data and the controls as a view of them. ShowFields pushes the fields into the controls and
 * records what the two text boxes were given, and TakeControls pulls edits back, taking a box only
 * when its text has changed since. Typing in the content box and choosing a file both take the
 * controls first, rewrite the header's Content-Length (a file also sets Content-Type), clear the
 * other body source and show the fields again. OnOK checks the name, patterns and any response
 * file before accepting, and LoadFrom and StoreTo copy the same seven fields to and from a rule.
 */
#include "AutoResponderRuleDlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "HeaderTextBox.h"
#include "HttpHelpersContentType.h"
#include "HttpHelpersHeaders.h"
#include "RuleGrid.h"
#include "app/MessageBoxDlg.h"
#include "app/UiSeams.h"

namespace {

QString FromUtf8(const std::string& text) {
    // The explicit length makes exactly text.size() bytes convert, so an embedded zero byte does
    // not cut the text short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPlainTextEdit* TextBox(QWidget* parent, int id) {
    auto* box = WithControlId(new QPlainTextEdit(parent), id);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus instead of inserting a tab character into the header or body.
    box->setTabChangesFocus(true);
    return box;
}

// Shows text in the box and remembers it as the box's text the fields stand for. A box already
// showing the text is left alone, so its caret stays where the user is typing.
void SetBoxText(QPlainTextEdit* box, const QString& text, QString* shown) {
    if (box->toPlainText() != text) box->setPlainText(text);
    *shown = box->toPlainText();
}

}  // namespace

bool ReadableResponseFile(const std::string& path, uint64_t* size, std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Checked before opening because opening a folder for reading does not always fail. An error
    // here leaves the result false, and the open below reports it.
    if (fs::is_directory(path, ec)) {
        *why = "it is a folder";
        return false;
    }
    // Cleared so a stale errno from an earlier call is not reported as the reason; the fixed text
    // covers an open that fails without setting it.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return false;
    }
    // The size is read after the open succeeded; an error such as the file vanishing in between is
    // reported with ec's message.
    const uintmax_t length = fs::file_size(path, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    *size = length;
    return true;
}

CAutoResponderRuleDlg::CAutoResponderRuleDlg(int addMode, QWidget* parent)
    : CToolsRuleDialog(addMode, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = WithControlId(new QLineEdit(this), 1080);
    form->addRow(QStringLiteral("Rule Name:"), m_name);
    m_app = WithControlId(new QComboBox(this), 1109);
    form->addRow(QStringLiteral("Application:"), m_app);
    m_protocol = WithControlId(new QComboBox(this), 1106);
    form->addRow(QStringLiteral("Protocol:"), m_protocol);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("Request Header Match:"), this));
    m_grid = WithControlId(new RuleGridWidget(this), 1068);
    m_grid->setMinimumHeight(120);
    layout->addWidget(m_grid, 2);
    connect(m_grid, &RuleGridWidget::ButtonClicked, this,
            [this](int row) { OnRuleGridNotify(m_grid, false, TestRequestHeader, row); });

    layout->addWidget(new QLabel(QStringLiteral("Respond With Header:"), this));
    m_header = TextBox(this, 1108);
    layout->addWidget(m_header, 1);
    layout->addWidget(new QLabel(QStringLiteral("Respond With Content:"), this));
    m_content = TextBox(this, 1107);
    layout->addWidget(m_content, 1);
    // Only the content box is watched. Header edits are taken later by TakeControls.
    connect(m_content, &QPlainTextEdit::textChanged, this, &CAutoResponderRuleDlg::OnContentEdited);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Respond With File:"), this));
    m_file = WithControlId(new QLineEdit(this), 1116);
    m_file->setReadOnly(true);
    fileRow->addWidget(m_file, 1);
    m_browse = WithControlId(new QPushButton(QStringLiteral("..."), this), 1117);
    // Keeps Enter from opening the file chooser when the browse button has focus.
    m_browse->setAutoDefault(false);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(m_browse, &QPushButton::clicked, this, &CAutoResponderRuleDlg::OnChooseFile);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);

    CreateHelpLink("manual/autoresponder.html");
    layout->addWidget(CreateButtons());
    resize(600, 640);
}

void CAutoResponderRuleDlg::InitDialog() {
    SetRuleCaption();
    m_name->setText(FromUtf8(Name));
    FillProtocolList(m_protocol, Protocol);
    FillApplicationList(m_app, App);
    SetupRuleGridColumns(m_grid, false);
    FillRuleGrid(m_grid, MatchRequest, false);
    ShowFields();
    m_name->setFocus();
}

void CAutoResponderRuleDlg::ShowFields() {
    // setPlainText emits textChanged. Without the blocker, showing the fields would run
    // OnContentEdited, which would rewrite Content-Length, clear the file and show the fields
    // again.
    const QSignalBlocker block(m_content);
    SetBoxText(m_header, ToBox(ResponseHeader), &m_shownHeader);
    SetBoxText(m_content, ToBox(ResponseContent), &m_shownContent);
    m_file->setText(FromUtf8(ResponseFile));
}

void CAutoResponderRuleDlg::TakeControls() {
    Name = m_name->text().toUtf8().toStdString();
    App = ApplicationText(m_app);
    Protocol = m_protocol->currentIndex();
    if (m_header->toPlainText() != m_shownHeader) ResponseHeader = ToCrLf(BoxText(m_header));
    if (m_content->toPlainText() != m_shownContent) ResponseContent = ToCrLf(BoxText(m_content));
}

void CAutoResponderRuleDlg::OnContentEdited() {
    TakeControls();
    // The body is now the typed text: the header announces its length and the file is dropped.
    ResponseHeader =
        ReplaceHeader(ResponseHeader, "Content-Length", std::to_string(ResponseContent.size()));
    ResponseFile.clear();
    ShowFields();
}

void CAutoResponderRuleDlg::OnChooseFile() {
    TakeControls();
    const std::string path = Files().ChooseOpenFile(this, "", "All Files (*)", "");
    // An empty path means the chooser was cancelled: the fields keep what TakeControls took.
    if (path.empty()) return;
    uint64_t size = 0;
    std::string why;
    if (!ReadableResponseFile(path, &size, &why)) {
        // Taking it would make a rule that answers with an empty body while its header promises
        // the file.
        ShowMessage(false, kIconWarning,
                    "The file \"" + path + "\" cannot be read (" + why +
                        "), so it cannot be the response. Choose another file.",
                    this);
        return;
    }
    // The suffix is the part after the last dot, so "page.tar.gz" gives "gz" for the MIME lookup.
    const std::string extension = QFileInfo(FromUtf8(path)).suffix().toUtf8().toStdString();
    ResponseHeader =
        ReplaceHeader(ResponseHeader, "Content-Type", MimeTypeFromExtension(extension));
    ResponseHeader = ReplaceHeader(ResponseHeader, "Content-Length", std::to_string(size));
    ResponseContent.clear();
    ResponseFile = path;
    // The content box is now emptied with its signal blocked, so the file's Content-Length is not
    // overwritten with 0.
    ShowFields();
}

void CAutoResponderRuleDlg::OnOK() {
    TakeControls();
    // Both are taken before any check, so the checks and the stored rule see what the controls
    // show. The first failed check returns and leaves the dialog open.
    ReadRuleGrid(m_grid, MatchRequest, false);
    if (!CheckRuleName(Name)) return;
    if (!CheckPatterns(MatchRequest, "Request Header Match")) return;
    uint64_t size = 0;
    std::string why;
    if (!ResponseFile.empty() && !ReadableResponseFile(ResponseFile, &size, &why)) {
        // The file may have gone since it was chosen; the engine would answer with nothing.
        ShowMessage(false, kIconWarning,
                    "The response file \"" + ResponseFile + "\" cannot be read (" + why +
                        "). Choose another file or type the content.",
                    this);
        return;
    }
    ShowCachingNoticeOnce(this, "AutoResponder");
    accept();
}

void CAutoResponderRuleDlg::LoadFrom(const AutoResponderRule& rule) {
    Name = rule.Name;
    MatchRequest = rule.MatchRequest;
    App = rule.App;
    Protocol = rule.Protocol;
    ResponseHeader = rule.ResponseHeader;
    ResponseContent = rule.ResponseContent;
    ResponseFile = rule.ResponseFile;
}

void CAutoResponderRuleDlg::StoreTo(AutoResponderRule& rule) const {
    rule.Name = Name;
    rule.MatchRequest = MatchRequest;
    rule.App = App;
    rule.Protocol = Protocol;
    rule.ResponseHeader = ResponseHeader;
    rule.ResponseContent = ResponseContent;
    rule.ResponseFile = ResponseFile;
}
