/*
 * Implements the shared parts of the rule editors and the free helpers their controls use. A
 * derived editor calls CreateHelpLink before CreateButtons so that the link joins the button row,
 * and its OK is routed to its own OnOK. DoModal loads the fields with InitDialog and then runs the
 * modal loop. CheckRuleName and CheckPatterns each show one message and return false to keep the
 * editor open. The Application list takes names from a source the program installs, followed by a
 * fixed list of common programs.
 */
#include "ToolsRuleDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <charconv>

#include "Regex.h"
#include "RulesMatching.h"
#include "app/MessageBoxDlg.h"
#include "app/ShellUtils.h"
#include "app/UiSeams.h"

namespace {

constexpr const char* kManualBase = "https://www.quorvane.com/tracewell/";

// Programs that make most of a Linux desktop's web traffic, as the engine reports them, and the
// program itself (its HTTP Submitter).
constexpr const char* kCommonApplications[] = {
    "firefox", "firefox-esr", "chromium", "chrome", "thunderbird", "curl", "wget", "TracewellUI",
};

// Held in a function-local static so it exists on first use; until SetCapturedApplicationsSource
// runs it stays empty and ApplicationChoices skips it.
std::function<std::vector<std::string>()>& CapturedApplicationsSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

}  // namespace

CToolsRuleDialog::CToolsRuleDialog(int addMode, QWidget* parent)
    : QDialog(parent), m_addMode(addMode) {
    // The templates' own caption; InitDialog sets the mode's.
    setWindowTitle(QStringLiteral("Add Rule"));
}

// InitDialog runs before exec so the controls show the fields the pane set; exec then returns
// QDialog::Accepted only when OnOK called accept().
int CToolsRuleDialog::DoModal() {
    InitDialog();
    return exec();
}

void CToolsRuleDialog::SetRuleCaption() {
    setWindowTitle(IsAddMode() ? QStringLiteral("Add Rule") : QStringLiteral("Edit Rule"));
}

QLabel* CToolsRuleDialog::CreateHelpLink(const char* page) {
    const QString url = QString::fromLatin1(kManualBase) + QString::fromLatin1(page);
    m_help = new QLabel(QStringLiteral("<a href=\"%1\">Help</a>").arg(url), this);
    m_help->setProperty("controlId", 1118);
    m_help->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_help->setToolTip(url);
    // The same way as the Help menu's pages: without a browser the user is told so.
    connect(m_help, &QLabel::linkActivated, this,
            [](const QString& link) { OpenInShell(link.toStdString()); });
    return m_help;
}

QWidget* CToolsRuleDialog::CreateButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The link is added only when CreateHelpLink ran before this call; a link created later would
    // not sit in this row.
    if (m_help) layout->addWidget(m_help);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, row);
    layout->addWidget(box, 1);
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    m_cancel = box->button(QDialogButtonBox::Cancel);
    m_cancel->setProperty("controlId", 2);
    // OK runs the editor's checks, which end the dialog only when they pass.
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return row;
}

bool CToolsRuleDialog::CheckRuleName(const std::string& name) {
    if (name.empty()) {
        ShowMessage(false, kIconInformation, "Rule name cannot be empty.", this);
        return false;
    }
    // In edit mode an unchanged name passes before the list is searched; in add mode OriginalName
    // is not consulted.
    if (!IsAddMode() && name == OriginalName) return true;
    for (const std::string& other : OtherNames) {
        if (other == name) {
            // Rules are told apart by their names in the pane, and a second rule of the same
            // name is almost always a rule made twice by mistake.
            ShowMessage(false, kIconInformation,
                        "A rule named \"" + name + "\" already exists. Choose another name.", this);
            return false;
        }
    }
    return true;
}

bool CToolsRuleDialog::CheckPatterns(const MatchList& patterns, const char* gridName) {
    for (size_t i = 0; i < patterns.size(); ++i) {
        // Each pattern is compiled here only to test it; the first failure stops the loop, so only
        // one bad row is reported, numbered from 1.
        const Regex regex(patterns[i].Regex);
        if (regex.IsValid()) continue;
        // A pattern that does not compile matches nothing: the rule would silently never act.
        ShowMessage(false, kIconWarning,
                    std::string("The pattern in row ") + std::to_string(i + 1) + " of " + gridName +
                        " is not a valid regular expression:\n" + regex.Error(),
                    this);
        return false;
    }
    return true;
}

void SetCapturedApplicationsSource(std::function<std::vector<std::string>()> source) {
    CapturedApplicationsSource() = std::move(source);
}

std::vector<std::string> ApplicationChoices() {
    std::vector<std::string> names;
    // Drops empty names and any name that AppNameMatches pairs with one already kept, so the first
    // spelling seen wins.
    auto add = [&names](const std::string& name) {
        if (name.empty()) return;
        for (const std::string& known : names)
            if (AppNameMatches(name, known)) return;
        names.push_back(name);
    };
    std::vector<std::string> captured;
    if (CapturedApplicationsSource()) captured = CapturedApplicationsSource()();
    // Captured names come first, with their bitness suffix removed, so they win over the fixed
    // list in both order and spelling.
    for (const std::string& name : captured) add(AppNameWithoutBitness(name));
    for (const char* name : kCommonApplications) add(name);
    return names;
}

void FillApplicationList(QComboBox* combo, const std::string& app) {
    // Editable with NoInsert: the user can type a name outside the list without the typed text
    // becoming an item.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->clear();
    for (const std::string& name : ApplicationChoices())
        combo->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // No item is selected, so the edit text set next stands alone, even when it is empty.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString::fromUtf8(app.data(), static_cast<qsizetype>(app.size())));
}

std::string ApplicationText(const QComboBox* combo) {
    return combo->currentText().toUtf8().toStdString();
}

void FillProtocolList(QComboBox* combo, int protocol) {
    combo->clear();
    combo->addItems({QStringLiteral("All"), QStringLiteral("HTTP"), QStringLiteral("HTTPS")});
    // An index outside 0 to 2 falls back to 0, "All".
    combo->setCurrentIndex(protocol >= 0 && protocol < 3 ? protocol : 0);
}

bool ExchangeInteger(QWidget* parent, QLineEdit* edit, int32_t* value) {
    const std::string text = edit->text().trimmed().toStdString();
    int32_t parsed = 0;
    const char* begin = text.data();
    // std::from_chars does not accept a leading plus sign, so it is skipped here; " +8080 " is
    // trimmed and parses to 8080.
    if (!text.empty() && text[0] == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), parsed);
    // Refuses empty text, a value outside int32 and trailing characters such as "80x"; value is
    // written only on success.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        ShowMessage(false, kIconWarning, "Enter an integer.", parent);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    *value = parsed;
    return true;
}

void ShowCachingNoticeOnce(QWidget* parent, const char* profileValue) {
    QSettings profile;
    const QString key = QStringLiteral("Settings/App/") + QString::fromLatin1(profileValue);
    // A stored nonzero value means the notice was already shown; the key is set only after the
    // message returns, so the notice appears once per key.
    if (profile.value(key, 0).toInt() != 0) return;
    ShowMessageId(23478, false, kIconInformation, parent);
    profile.setValue(key, 1);
}
