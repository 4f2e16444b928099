#include "EngineSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "ToolsRuleDialog.h"
#include "app/MessageBoxDlg.h"
#include "app/RootCertificate.h"
#include "frame/FrameSeams.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

MatchList ParseExceptionList(const std::string& text) {
    MatchList list;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t first = start, last = end;
        while (first < last && IsBlank(text[first])) ++first;
        while (last > first && IsBlank(text[last - 1])) --last;
        if (last > first) list.push_back({text.substr(first, last - first), ""});
        start = end + 1;
    }
    return list;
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

    m_connectionErrors =
        WithControlId(new QCheckBox(QStringLiteral("Show Connection Errors"), this), 1111);
    layout->addWidget(m_connectionErrors);
    // Kept so that its value goes back to the engine as it came.
    m_dnsErrors = WithControlId(new QCheckBox(QStringLiteral("Show DNS Errors"), this), 1112);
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
    // An index outside a list selects nothing, as a stored mode the dialog does not know should.
    auto fill = [](QComboBox* combo, const QStringList& items, int selected) {
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
    };
    fill(m_httpMode,
         {QStringLiteral("When Windows starts"), QStringLiteral("When Tracewell starts")},
         m_settings.HttpMode);
    fill(m_httpsMode,
         {QStringLiteral("When Windows starts"), QStringLiteral("When Tracewell starts"),
          QStringLiteral("Do not decrypt HTTPS")},
         m_settings.HttpsMode);
    m_dnsErrors->setChecked(m_settings.ShowDnsErrors != 0);
    m_connectionErrors->setChecked(m_settings.ShowConnectionErrors != 0);
    // Every name ends its line, so the caret waits on an empty last line for the next one.
    QString names;
    for (const MatchItem& item : m_settings.Exceptions)
        names += QString::fromUtf8(item.Regex.data(), static_cast<qsizetype>(item.Regex.size())) +
                 QLatin1Char('\n');
    m_exceptions->setPlainText(names);
    m_exceptions->moveCursor(QTextCursor::End);
    ShowSslState();
}

void CEngineSettingsDlg::ShowSslState() {
    const bool decrypt = m_settings.DecryptSsl != 0;
    m_httpsMode->setEnabled(decrypt);
    m_enableSsl->setVisible(!decrypt);
    const int mode = m_settings.HttpsMode;
    m_httpsMode->setCurrentIndex(mode >= 0 && mode < m_httpsMode->count() ? mode : -1);
}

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
        if (m_httpsMode->isEnabled()) m_httpsMode->setFocus();
        return;
    }
    m_settings.HttpMode = m_httpMode->currentIndex();
    m_settings.HttpsMode = m_httpsMode->currentIndex();
    m_settings.ShowDnsErrors = m_dnsErrors->isChecked() ? 1 : 0;
    m_settings.ShowConnectionErrors = m_connectionErrors->isChecked() ? 1 : 0;
    m_settings.Exceptions = ParseExceptionList(m_exceptions->toPlainText().toUtf8().toStdString());
    m_settings.Send();
    accept();
}

void CEngineSettingsDlg::OnEnableSsl() {
    // The prompt switches decryption on and sends the document itself when the user agrees.
    if (!PromptInstallRootCertificate(m_settings)) return;
    ShowSslState();
}

void AddEngineSettings(FrameSeams& seams, AppSettings& settings) {
    seams.EngineSettings = [&settings](QWidget* parent) {
        CEngineSettingsDlg dialog(settings, parent);
        dialog.exec();
    };
}
