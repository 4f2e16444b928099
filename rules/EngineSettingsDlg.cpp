/*
 * Shows and edits the capture engine's part of the settings document: the HTTP and HTTPS start
 * modes, the error switches and the process names it does not monitor. The constructor builds the
 * controls and fills them from the document through OnInitDialog. Only then does it connect the
 * HTTPS list, so the coupling between the two lists reacts to the user alone. OK checks both
 * lists, writes every field back, sends the document and closes. ParseExceptionList and
 * FormatExceptionName convert the names between the document's list and the text box, so a name
 * survives the round trip.
 */
#include "EngineSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "AppSettings.h"
#include "ToolsRuleDialog.h"
#include "app/MessageBoxDlg.h"
#include "app/RootCertificate.h"
#include "seams/FrameSeams.h"

namespace {

// A line feed is not a blank: ParseExceptionList handles it separately, because it also ends an
// open quote.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A stored start mode outside the list (a settings file from another version, or edited by
// hand) shows as the nearest choice, so the dialog can still be confirmed.
int NearestChoice(int stored, int count) {
    // With three entries, a stored 5 shows the third and a stored -1 shows the first; an empty
    // list gives -1, no selection.
    return count > 0 ? std::clamp(stored, 0, count - 1) : -1;
}

}  // namespace

// Characters gather into a name. The name is flushed, trimmed of blanks at both ends, at every
// quote, line feed or unquoted blank, and at the end. For chrome "My App" the list holds chrome
// and My App, each with an empty second field.
MatchList ParseExceptionList(const std::string& text) {
    MatchList list;
    std::string name;
    bool quoted = false;
    const auto flush = [&] {
        size_t first = 0, last = name.size();
        while (first < last && IsBlank(name[first])) ++first;
        while (last > first && IsBlank(name[last - 1])) --last;
        if (last > first) list.push_back({name.substr(first, last - first), ""});
        name.clear();
    };
    for (char c : text) {
        if (c == '"') {
            // A quote also ends the name before it, so a"b c" yields a and b c.
            flush();
            quoted = !quoted;
        } else if (c == '\n') {
            flush();
            quoted = false;  // an unclosed quote ends with its line
        } else if (IsBlank(c) && !quoted) {
            flush();
        } else {
            name += c;
        }
    }
    // The last name needs no line end after it.
    flush();
    return list;
}

std::string FormatExceptionName(const std::string& name) {
    // Only a name with a blank is quoted: My App becomes "My App", and firefox stays as it is.
    const bool blank = std::any_of(name.begin(), name.end(), IsBlank);
    return blank ? '"' + name + '"' : name;
}

CEngineSettingsDlg::CEngineSettingsDlg(AppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QStringLiteral("HTTP Engine Settings"));
    setProperty("controlId", 176);
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    m_httpMode = WithControlId(new QComboBox(this), 1106);
    form->addRow(QStringLiteral("Start HTTP Engine:"), m_httpMode);
    m_httpsMode = WithControlId(new QComboBox(this), 1107);
    form->addRow(QStringLiteral("Start HTTPS Engine:"), m_httpsMode);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("Do not monitor these applications:"), this));
    m_exceptions = WithControlId(new QPlainTextEdit(this), 1079);
    m_exceptions->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_exceptions->setTabChangesFocus(true);
    layout->addWidget(m_exceptions, 1);
    auto* namesHint = new QLabel(
        QStringLiteral("Process names, such as firefox or thunderbird: one a line, or several on "
                       "a line separated by blanks. Put a name that contains blanks in double "
                       "quotes."),
        this);
    namesHint->setWordWrap(true);
    layout->addWidget(namesHint);

    m_connectionErrors =
        WithControlId(new QCheckBox(QStringLiteral("Show Connection Errors"), this), 1111);
    layout->addWidget(m_connectionErrors);
    // Kept so that its value goes back to the engine as it came.
    m_dnsErrors = WithControlId(new QCheckBox(QStringLiteral("Show DNS Errors"), this), 1112);
    // The box is hidden, yet OnInitDialog still sets it from the document and OnOK writes it back.
    m_dnsErrors->hide();
    m_enableSsl = WithControlId(new QPushButton(QStringLiteral("Enable SSL Support"), this), 1156);
    layout->addWidget(m_enableSsl, 0, Qt::AlignLeft);

    auto* note = new QLabel(
        QStringLiteral("IMPORTANT: If you select to Start HTTP(s) Engine when Tracewell starts, "
                       "you will need to restart your browser and Internet applications after "
                       "launching the Tracewell UI in order to monitor them."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setProperty("controlId", 2);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_enableSsl, &QPushButton::clicked, this, [this] { OnEnableSsl(); });

    OnInitDialog();
    // Connected after the lists are filled, so loading them does not move the HTTP mode.
    connect(m_httpsMode, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { OnHttpsModeChanged(index); });
    resize(460, 420);
}

void CEngineSettingsDlg::OnInitDialog() {
    auto fill = [](QComboBox* combo, const QStringList& items, int selected) {
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(NearestChoice(selected, combo->count()));
    };
    fill(m_httpMode,
         {QStringLiteral("When the computer starts"), QStringLiteral("When Tracewell starts")},
         m_settings.HttpMode);
    fill(m_httpsMode,
         {QStringLiteral("When the computer starts"), QStringLiteral("When Tracewell starts"),
          QStringLiteral("Do not decrypt HTTPS")},
         m_settings.HttpsMode);
    m_dnsErrors->setChecked(m_settings.ShowDnsErrors != 0);
    m_connectionErrors->setChecked(m_settings.ShowConnectionErrors != 0);
    // Every name ends its line, so the caret waits on an empty last line for the next one.
    QString names;
    for (const MatchItem& item : m_settings.Exceptions)
        names += QString::fromStdString(FormatExceptionName(item.Regex)) + QLatin1Char('\n');
    m_exceptions->setPlainText(names);
    m_exceptions->moveCursor(QTextCursor::End);
    ShowSslState();
}

void CEngineSettingsDlg::ShowSslState() {
    const bool decrypt = m_settings.DecryptSsl != 0;
    m_httpsMode->setEnabled(decrypt);
    m_enableSsl->setVisible(!decrypt);
    // Reselects the HTTPS mode stored in the document, which also drops a choice not yet confirmed
    // with OK.
    m_httpsMode->setCurrentIndex(NearestChoice(m_settings.HttpsMode, m_httpsMode->count()));
}

// Example: with the HTTP list on its second entry, choosing the first HTTPS entry moves HTTP to
// the first too; choosing the second or third HTTPS entry leaves HTTP alone.
void CEngineSettingsDlg::OnHttpsModeChanged(int index) {
    // The HTTP part never starts later than the HTTPS part; "Do not decrypt HTTPS" asks nothing
    // of it.
    if (index >= 0 && index < 2 && index < m_httpMode->currentIndex())
        m_httpMode->setCurrentIndex(index);
}

void CEngineSettingsDlg::OnOK() {
    // A mode the engine does not know (nothing chosen) would reach it as -1.
    if (m_httpMode->currentIndex() < 0) {
        ShowMessage(false, kIconInformation, "Choose when the HTTP engine starts.", this);
        m_httpMode->setFocus();
        return;
    }
    if (m_httpsMode->currentIndex() < 0) {
        ShowMessage(false, kIconInformation, "Choose when the HTTPS engine starts.", this);
        // A disabled list cannot take the focus, so with decryption off only the message is shown.
        if (m_httpsMode->isEnabled()) m_httpsMode->setFocus();
        return;
    }
    // Fields are written only after both checks pass, so a refused OK leaves the document as it
    // was.
    m_settings.HttpMode = m_httpMode->currentIndex();
    m_settings.HttpsMode = m_httpsMode->currentIndex();
    m_settings.ShowDnsErrors = m_dnsErrors->isChecked() ? 1 : 0;
    m_settings.ShowConnectionErrors = m_connectionErrors->isChecked() ? 1 : 0;
    m_settings.Exceptions = ParseExceptionList(m_exceptions->toPlainText().toUtf8().toStdString());
    // Send runs once, after every field is written.
    m_settings.Send();
    accept();
}

void CEngineSettingsDlg::OnEnableSsl() {
    // The prompt switches decryption on and sends the document itself when the user agrees.
    if (!PromptInstallRootCertificate(m_settings)) return;
    ShowSslState();
}

void AddEngineSettings(FrameSeams& seams, AppSettings& settings) {
    // The lambda keeps a reference, so settings must outlive seams; each call runs a new modal
    // dialog on the stack.
    seams.EngineSettings = [&settings](QWidget* parent) {
        CEngineSettingsDlg dialog(settings, parent);
        dialog.exec();
    };
}
