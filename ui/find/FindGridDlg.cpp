/*
 * Drives the search of both grid dialogs. The base class builds the shared form, copies the grid's
 * rows in display order into m_rows, and hands them one at a time to the subclass's TestRow inside
 * SlicedTask slices, keeping SearchPosition as the index of the next row. BeginRows is called once
 * per search, before any TestRow, so each subclass can prepare its per-search state from the
 * current options. Find in List tests the cell captions of the chosen columns. Advanced Search
 * hands each row's transaction to ItemSearch, whose More result leaves SearchPosition on the same
 * row so the next slice resumes it. When the rows run out, Finished may restart once from row 0
 * before it shows the not-found message.
 */
#include "find/FindGridDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MessageBoxDlg.h"
#include "app/SearchText.h"
#include "grid/GridControl.h"

namespace {

// Message id handed to ShowMessageId when a search, including its wrapped pass, ends without a
// hit.
constexpr unsigned kTextNotFound = 145;

}  // namespace

CFindGridDlgBase::CFindGridDlgBase(const QString& caption, QWidget* parent)
    : QDialog(parent), m_task(this) {
    setWindowTitle(caption);
    setModal(false);
    auto* whatLabel = new QLabel(tr("Find what:"), this);
    FindWhat = new QLineEdit(this);
    FindWhat->setObjectName(QStringLiteral("FindWhat"));
    whatLabel->setBuddy(FindWhat);
    auto* whereLabel = new QLabel(tr("Find where:"), this);
    FindWhere = new QComboBox(this);
    FindWhere->setObjectName(QStringLiteral("FindWhere"));
    whereLabel->setBuddy(FindWhere);
    MatchCase = new QCheckBox(tr("Match case"), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    WholeWord = new QCheckBox(tr("Match whole word only"), this);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    FindButton = new QPushButton(tr("Find"), this);
    FindButton->setObjectName(QStringLiteral("Find"));
    FindButton->setDefault(true);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("Cancel"));

    auto* fields = new QGridLayout;
    fields->addWidget(whatLabel, 0, 0);
    fields->addWidget(FindWhat, 0, 1);
    fields->addWidget(whereLabel, 1, 0);
    fields->addWidget(FindWhere, 1, 1);
    fields->addWidget(MatchCase, 2, 1);
    fields->addWidget(WholeWord, 3, 1);
    fields->setColumnMinimumWidth(1, 220);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(FindButton, &QPushButton::clicked, this, &CFindGridDlgBase::OnFind);
    // Cancel and Escape only hide the dialog; it keeps its text, options and position.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The task's callbacks capture this, so a running search is cancelled before the dialog's members
// are destroyed.
CFindGridDlgBase::~CFindGridDlgBase() { m_task.Cancel(); }

bool CFindGridDlgBase::HasSearchText() const { return !FindWhat->text().isEmpty(); }

void CFindGridDlgBase::OnFind() {
    // A click while a search runs is ignored, and so is a click before a grid is attached.
    if (m_task.Running() || !Grid) return;
    // Wrapping is needed only when the search does not start at the first row, because a pass from
    // position 0 already covers every row. Example: 10 rows, SearchPosition 6, no hit in rows 6 to
    // 9; Finished then restarts at 0 with wrap off.
    Run(SearchPosition > 0);
}

void CFindGridDlgBase::Run(bool wrap) {
    // The options are read once here, so edits made while the search runs apply only to the next
    // search.
    const QByteArray pattern = FindWhat->text().toUtf8();
    m_searcher = std::make_unique<TextSearcher>(
        std::string_view(pattern.constData(), static_cast<size_t>(pattern.size())),
        MatchCase->isChecked(), WholeWord->isChecked());
    // The rows as they stand now; a row the capture path adds meanwhile waits for the next
    // search, and a record that is gone by the time its turn comes is passed over.
    const ReportModel& model = Grid->Grid->Model();
    const std::vector<uint32_t> records = model.RecordsInRowOrder();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (uint32_t r : records) m_rows.emplace_back(r, model.ItemData(r));
    // Cleared so that Finished never selects the hit of an earlier search.
    m_hitRecord = -1;
    // Called before Start because TestRow relies on what BeginRows prepares from the new searcher
    // and the current options.
    BeginRows(*m_searcher);
    m_task.Start(
        ProgressText(), [this](const QDeadlineTimer& deadline) { return Step(deadline); },
        [this] {
            // Progress is the share of rows passed. An empty list counts as done, so the division
            // never has a zero divisor.
            return m_rows.empty()
                       ? 1.0
                       : static_cast<double>(SearchPosition) / static_cast<double>(m_rows.size());
        },
        [this, wrap] { Finished(wrap); });
}

// Returns true when the search is over (a hit, the end of the rows, or a lost grid). Returns false
// when the deadline cut it short with rows left.
bool CFindGridDlgBase::Step(const QDeadlineTimer& deadline) {
    if (!Grid) return true;
    const ReportModel& model = Grid->Grid->Model();
    // A negative position, which the public field allows, is read as the first row.
    if (SearchPosition < 0) SearchPosition = 0;
    while (static_cast<size_t>(SearchPosition) < m_rows.size()) {
        const auto [record, itemData] = m_rows[static_cast<size_t>(SearchPosition)];
        RowResult result = RowResult::Miss;
        // The row counts only if its record still exists and still holds the same item data.
        // Otherwise it is skipped as a miss.
        if (record < model.RecordCount() && model.ItemData(record) == itemData) {
            result = TestRow(record, itemData, deadline);
        }
        // More leaves SearchPosition on this row, so the next slice tests it again and ItemSearch
        // picks up where it stopped.
        if (result == RowResult::More) return false;
        // Advanced before a hit is returned, so the next Find starts at the row after the hit.
        ++SearchPosition;
        if (result == RowResult::Hit) {
            m_hitRecord = record;
            return true;
        }
        // Checked after each row, so every slice tests at least one row even when it starts late.
        if (deadline.hasExpired()) return false;
    }
    return true;
}

void CFindGridDlgBase::Finished(bool wrap) {
    if (!Grid) return;
    // A hit whose record can no longer be selected is handled the same as no hit.
    if (m_hitRecord >= 0 && Grid->SelectRecord(static_cast<uint32_t>(m_hitRecord), true)) {
        return;
    }
    // Nothing (more) found: no row stays focused.
    Grid->Grid->View()->selectionModel()->clearCurrentIndex();
    // The wrapped pass starts with wrap false, so a search goes around at most once.
    if (wrap) {
        SearchPosition = 0;
        Run(false);
        return;
    }
    ShowMessageId(kTextNotFound, false, kIconError, this);
}

// ---- Find in List

CFindGridDlg::CFindGridDlg(QWidget* parent) : CFindGridDlgBase(tr("Find in List"), parent) {
    setObjectName(QStringLiteral("FindGridDlg"));
}

void CFindGridDlg::SetGrid(CGridControl* grid) {
    Grid = grid;
    FindWhere->clear();
    // Entry 0 carries -1, which BeginRows reads as every column. Each later entry carries its
    // column index.
    FindWhere->addItem(tr("Everywhere"), -1);
    if (grid) {
        const ReportModel& model = grid->Grid->Model();
        for (int c = 0; c < model.ColumnCount(); ++c) {
            // Columns without a caption, such as the icon column made in CreateReport, are not
            // offered here but are still searched under Everywhere.
            if (!model.Column(c).Caption.isEmpty()) FindWhere->addItem(model.Column(c).Caption, c);
        }
    }
    FindWhere->setCurrentIndex(0);
}

void CFindGridDlg::BeginRows(const TextSearcher& searcher) {
    // Points at the searcher the base class owns, which Run replaces only when the next search
    // begins.
    m_searcher = &searcher;
    m_columns.clear();
    // An invalid current item, as with an empty combo, means every column. Example: choosing the
    // entry that carries 3 leaves m_columns as {3}.
    const int only = FindWhere->currentData().isValid() ? FindWhere->currentData().toInt() : -1;
    const int count = Grid->Grid->Model().ColumnCount();
    for (int c = 0; c < count; ++c) {
        if (only < 0 || c == only) m_columns.push_back(c);
    }
}

CFindGridDlgBase::RowResult CFindGridDlg::TestRow(uint32_t record, uint32_t,
                                                  const QDeadlineTimer&) {
    for (int c : m_columns) {
        // An empty pattern occurs in every caption, so with an empty Find what the first row
        // tested is a hit whenever any column is searched.
        if (HeaderContains(Grid->GetCellCaption(record, c), *m_searcher)) return RowResult::Hit;
    }
    return RowResult::Miss;
}

QString CFindGridDlg::ProgressText() const { return tr("Searching the list..."); }

// ---- Advanced Search

CFindGridContentDlg::CFindGridContentDlg(QWidget* parent)
    : CFindGridDlgBase(tr("Advanced Search"), parent) {
    setObjectName(QStringLiteral("FindGridContentDlg"));
    // The entries are added in the order of SearchScope's values, because BeginRows turns the
    // combo index, not its data, into a scope.
    FindWhere->addItem(tr("Headers and Content"), static_cast<int>(SearchScope::HeadersAndContent));
    FindWhere->addItem(tr("Headers only"), static_cast<int>(SearchScope::HeadersOnly));
    FindWhere->addItem(tr("Content only"), static_cast<int>(SearchScope::ContentOnly));
    FindWhere->setCurrentIndex(0);
}

void CFindGridContentDlg::BeginRows(const TextSearcher& searcher) {
    // The clamp makes no selection (-1) fall back to Headers and Content.
    const int scope = std::clamp(FindWhere->currentIndex(), 0, 2);
    // A new ItemSearch for each search, so no phase or packet position carries over from an
    // earlier search.
    m_item = std::make_unique<ItemSearch>(searcher, static_cast<SearchScope>(scope));
}

CFindGridDlgBase::RowResult CFindGridContentDlg::TestRow(uint32_t, uint32_t itemData,
                                                         const QDeadlineTimer& deadline) {
    // Folder rows have no transaction; an id the store no longer holds is passed over.
    if (itemData == 0) return RowResult::Miss;
    const HttpItem* item = Grid->Items().Find(itemData);
    if (item == nullptr) return RowResult::Miss;
    // ItemSearch keeps its place for this item across More returns, and the base class retests the
    // same row on the next slice, so a large body is resumed rather than restarted.
    switch (m_item->Step(*item, deadline)) {
        case ItemSearch::Result::Hit:
            return RowResult::Hit;
        case ItemSearch::Result::More:
            return RowResult::More;
        case ItemSearch::Result::Miss:
            break;
    }
    return RowResult::Miss;
}

QString CFindGridContentDlg::ProgressText() const { return tr("Searching headers and content..."); }
