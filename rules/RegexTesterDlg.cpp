/*
 * Builds the Regex Tester and re-evaluates it on every edit. A change of source reloads the input
 * box from the focused transaction, or empties it for custom text, and any change of pattern,
 * replacement or input reruns both the search and the replacement. LoadSourceText is the one place
 * that picks the tested text, asking the FocusedItem callback afresh each time. InitDialog must
 * run after TestWhat, Pattern and ReplacePattern are set; OnOK copies the fields back into them,
 * and RunRegexTester wraps that round trip for its callers.
 */
#include "RegexTesterDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "HttpHelpersContent.h"
#include "HttpItem.h"
#include "Regex.h"
#include "RuleGrid.h"
#include "seams/FocusedItem.h"

namespace {

// The size is passed explicitly, so the view need not end in a zero byte and embedded zero bytes
// are kept.
QString FromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

CRegexTesterDlg::CRegexTesterDlg(FocusedItem focused, QWidget* parent)
    : CToolsRuleDialog(1, parent), m_focused(std::move(focused)) {
    setWindowTitle(QStringLiteral("Regex Tester"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_source = WithControlId(new QComboBox(this), 1106);
    m_source->addItems({QStringLiteral("Request Header"), QStringLiteral("Request Content"),
                        QStringLiteral("Response Header"), QStringLiteral("Response Content"),
                        QStringLiteral("Custom Text")});
    form->addRow(QStringLiteral("Test What:"), m_source);
    m_pattern = WithControlId(new QLineEdit(this), 1107);
    form->addRow(QStringLiteral("Regex Pattern:"), m_pattern);
    m_replace = WithControlId(new QLineEdit(this), 1109);
    form->addRow(QStringLiteral("Replace Pattern:"), m_replace);
    m_input = WithControlId(new QPlainTextEdit(this), 1079);
    m_input->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(QStringLiteral("Input Text:"), m_input);
    m_result = WithControlId(new QLabel(this), 1131);
    form->addRow(QStringLiteral("Match Result:"), m_result);
    m_groups = new QListWidget(this);
    m_groups->setObjectName(QStringLiteral("MatchGroups"));
    m_groups->setMaximumHeight(90);
    form->addRow(QStringLiteral("Groups:"), m_groups);
    m_replaced = WithControlId(new QPlainTextEdit(this), 1080);
    m_replaced->setReadOnly(true);
    m_replaced->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(QStringLiteral("Replace Result:"), m_replaced);
    layout->addLayout(form);
    layout->addWidget(CreateButtons());

    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { OnSourceChanged(); });
    // The replacement result depends on the pattern too, so both are rerun.
    connect(m_pattern, &QLineEdit::textChanged, this, [this] {
        OnPatternChanged();
        OnReplaceChanged();
    });
    connect(m_replace, &QLineEdit::textChanged, this, [this] { OnReplaceChanged(); });
    // The box is editable only for Custom Text; reloads from OnSourceChanged come with its signals
    // blocked, so they do not arrive here.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        OnPatternChanged();
        OnReplaceChanged();
    });
    resize(640, 560);
}

void CRegexTesterDlg::InitDialog() {
    // Signals are held back while the stored values go in, so the evaluation runs once, through
    // the OnSourceChanged call below, and not once per field.
    const QSignalBlocker block(m_source);
    m_pattern->blockSignals(true);
    m_replace->blockSignals(true);
    m_pattern->setText(FromUtf8(Pattern));
    m_replace->setText(FromUtf8(ReplacePattern));
    m_pattern->blockSignals(false);
    m_replace->blockSignals(false);
    // An out-of-range TestWhat falls back to the first entry; for example, -1 or 7 selects Request
    // Header.
    m_source->setCurrentIndex(TestWhat >= 0 && TestWhat <= TestCustomText ? TestWhat : 0);
    OnSourceChanged();
    m_pattern->setFocus();
}

std::string CRegexTesterDlg::LoadSourceText() const {
    const int what = m_source->currentIndex();
    // Only the four transaction entries read the focused item. With Custom Text, no callback or no
    // focused transaction, the box's own text is tested, so a reload then leaves the box as it
    // was.
    const HttpItem* item = what >= 0 && what < TestCustomText && m_focused ? m_focused() : nullptr;
    if (!item) return ToUtf8(m_input->toPlainText());
    switch (what) {
        case TestRequestHeader:
            return item->RequestHeader;
        case TestRequestContent:
            return ContentToText(item->RequestContent);
        case TestResponseHeader:
            return item->ResponseHeader;
        // Only Response Content is left here, because the index range was checked above.
        default:
            return ContentToText(item->ResponseContent);
    }
}

void CRegexTesterDlg::OnSourceChanged() {
    const bool custom = m_source->currentIndex() == TestCustomText;
    {
        // The reload would otherwise fire textChanged and run the evaluation before the calls
        // below, which run it once for the new source.
        const QSignalBlocker block(m_input);
        if (custom)
            m_input->clear();
        else
            m_input->setPlainText(FromUtf8(LoadSourceText()));
    }
    m_input->setReadOnly(!custom);
    OnPatternChanged();
    OnReplaceChanged();
}

void CRegexTesterDlg::OnPatternChanged() {
    m_groups->clear();
    // The pattern is unescaped, so a typed backslash and n stands for a newline.
    const std::string pattern = UnescapeControlChars(ToUtf8(m_pattern->text()));
    // The tested text is the transaction's (or the user's) as it stands: only the pattern is in
    // the grids' escaped form.
    const std::string source = LoadSourceText();
    // An empty pattern or empty text leaves the groups list cleared.
    if (pattern.empty() || source.empty()) {
        m_result->setText(QStringLiteral("No Data"));
        return;
    }
    const Regex regex(pattern);
    std::vector<RegexGroup> groups;
    const RegexOutcome outcome = regex.SearchOutcome(source, groups);
    // Any outcome other than Match shows Not Found, and the group list then carries only the
    // explanation: the pattern's error if it does not compile, or the note on too much work.
    if (outcome != RegexOutcome::Match) {
        m_result->setText(QStringLiteral("Not Found"));
        if (!regex.IsValid()) m_groups->addItem(FromUtf8(regex.Error()));
        if (outcome == RegexOutcome::TooMuchWork)
            m_groups->addItem(QStringLiteral(
                "The pattern needs too much work on this text (it backtracks too far): rules, "
                "highlighting and searches count it as no match here."));
        return;
    }
    m_result->setText(QStringLiteral("Success"));
    // Each group is listed with its index. A group that took no part in the match gets a note, so
    // it is not mistaken for one that matched empty text.
    for (size_t i = 0; i < groups.size(); ++i) {
        const QString text =
            groups[i].Matched
                ? FromUtf8(std::string_view(source).substr(groups[i].Offset, groups[i].Length))
                : QStringLiteral("(no part in the match)");
        m_groups->addItem(QStringLiteral("%1: %2").arg(i).arg(text));
    }
}

void CRegexTesterDlg::OnReplaceChanged() {
    const std::string pattern = UnescapeControlChars(ToUtf8(m_pattern->text()));
    const std::string replacement = UnescapeControlChars(ToUtf8(m_replace->text()));
    const std::string source = LoadSourceText();
    // An empty replacement clears the result instead of showing the text with its matches deleted.
    if (pattern.empty() || replacement.empty() || source.empty()) {
        m_replaced->clear();
        return;
    }
    std::string result;
    // If Replace reports failure, the text is shown unchanged.
    if (!Regex(pattern).Replace(source, replacement, &result)) result = source;
    m_replaced->setPlainText(FromUtf8(result));
}

void CRegexTesterDlg::OnOK() {
    // The texts are stored as typed, still escaped, so the caller gets back the notation its grids
    // and fields show.
    TestWhat = m_source->currentIndex();
    Pattern = ToUtf8(m_pattern->text());
    ReplacePattern = ToUtf8(m_replace->text());
    accept();
}

// On Cancel it returns false and leaves regex and replace untouched. With a null replace, the
// replacement field starts empty and nothing is written back.
bool RunRegexTester(QWidget* parent, int testWhat, std::string& regex, std::string* replace) {
    CRegexTesterDlg tester(
        [] {
            // The transaction focused in the main window at this moment.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* window = dynamic_cast<const FocusedItemSource*>(top))
                    return static_cast<const HttpItem*>(window->GetSelectedItem());
            return static_cast<const HttpItem*>(nullptr);
        },
        parent);
    tester.TestWhat = testWhat;
    tester.Pattern = regex;
    if (replace) tester.ReplacePattern = *replace;
    if (tester.DoModal() != QDialog::Accepted) return false;
    regex = tester.Pattern;
    if (replace) *replace = tester.ReplacePattern;
    return true;
}
