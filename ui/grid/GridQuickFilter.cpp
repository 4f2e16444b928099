/*
 * Turns the text typed into the box into a row filter for the report. Create builds the edit with
 * a magnifier button over its right end and hangs the widget on the report's group-by box, so it
 * must run before anything else. Each text change goes to Apply, which cancels any running pass
 * and then either drops the filter or tests every record against the visible columns' captions in
 * deadline-bounded slices through m_task. When a pass finishes, the filter and its match flags go
 * into the model and the report repopulates. On cancel, the edit goes back to the text last
 * applied.
 */
#include "grid/GridQuickFilter.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <memory>
#include <vector>

#include "app/SearchText.h"
#include "kit/reportcontrol.h"

namespace {

// A magnifier, for desktops without an icon theme.
QIcon FilterIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    // The theme's edit-find icon wins; the drawn pixmap is used only when the theme has none.
    return QIcon::fromTheme(QStringLiteral("edit-find"), QIcon(pixmap));
}

}  // namespace

CGridQuickFilter::CGridQuickFilter(QWidget* parent) : QWidget(parent), m_task(this) {
    setObjectName(QStringLiteral("QuickFilter"));
}

bool CGridQuickFilter::Create(ReportControl* report) {
    if (report == nullptr) return false;
    Report = report;
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("QuickFilterEdit"));
    Edit->setClearButtonEnabled(false);
    Edit->setToolTip(tr("Display only items containing the specified text."));
    // Room for the button at the right end, so that edit and button read as one field.
    Edit->setTextMargins(0, 0, 18, 0);
    Button = new QToolButton(this);
    Button->setObjectName(QStringLiteral("QuickFilterButton"));
    Button->setIcon(FilterIcon());
    Button->setIconSize(QSize(16, 16));
    Button->setAutoRaise(true);
    // A click must not take the caret from the edit; Focus then puts it there with the text
    // selected.
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setCursor(Qt::ArrowCursor);
    connect(Button, &QToolButton::clicked, this, [this] { Focus(); });
    connect(Edit, &QLineEdit::textChanged, this, [this] { OnFilterChange(); });
    connect(&m_task, &SlicedTask::Cancelled, this, &CGridQuickFilter::OnCancelled);
    report->GroupBox()->SetCompanion(this);
    SetPaintManager(report);
    return true;
}

void CGridQuickFilter::SetPaintManager(ReportControl* report) {
    if (report == nullptr || Edit == nullptr) return;
    setFont(report->font());
    Edit->setFont(report->font());
}

void CGridQuickFilter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (Edit == nullptr) return;
    Edit->setGeometry(0, 0, width(), height());
    // The button is 18 wide and sits 2 pixels in from the right edge, inside the edit's 18-pixel
    // text margin; raise keeps it above the edit, which covers the whole widget.
    Button->setGeometry(width() - 20, 0, 18, height());
    Button->raise();
}

void CGridQuickFilter::Focus() {
    if (Edit == nullptr) return;
    Edit->setFocus(Qt::ShortcutFocusReason);
    Edit->selectAll();
    Edit->end(true);  // the caret into view, the text still selected
    Edit->selectAll();
}

void CGridQuickFilter::Reset() {
    m_task.Cancel();
    if (Edit) {
        // Blocked so clearing does not fire textChanged and start a new filter pass.
        const QSignalBlocker block(Edit);
        Edit->clear();
    }
    m_applied.clear();
    if (Report) Report->Model().SetFilter(nullptr);
}

void CGridQuickFilter::OnFilterChange() {
    if (Edit && Report) Apply(Edit->text());
}

void CGridQuickFilter::OnCancelled() {
    Report->Model().AbandonFilter();
    // Blocked so restoring the applied text does not start another pass.
    const QSignalBlocker block(Edit);
    Edit->setText(m_applied);
}

void CGridQuickFilter::Apply(const QString& text) {
    ReportModel& model = Report->Model();
    // A pass for older text must never finish and install its matches over the new text.
    m_task.Cancel();
    if (text.isEmpty()) {
        m_applied.clear();
        model.SetFilter(nullptr);
        Report->Populate();
        return;
    }
    // The cells the user sees: the visible columns.
    std::vector<int> columns;
    // The visible columns are captured now, so showing a column later changes nothing until the
    // next keystroke.
    for (int c = 0; c < model.ColumnCount(); ++c) {
        if (!Report->Header()->isSectionHidden(c)) columns.push_back(c);
    }
    const QByteArray utf8 = text.toUtf8();
    auto searcher = std::make_shared<TextSearcher>(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), false, false);
    ReportModel* m = &model;
    ReportModel::RecordFilter filter = [m, searcher, columns](uint32_t record) {
        for (int c : columns) {
            if (searcher->Contains(m->CellCaption(record, c))) return true;
        }
        return false;
    };
    model.BeginFilter();
    const size_t count = model.RecordCount();
    // One flag per record counted at this moment, indexed by record number.
    auto matches = std::make_shared<std::vector<bool>>(count, false);
    auto next = std::make_shared<size_t>(0);
    m_task.Start(
        tr("Filtering the list..."),
        [filter, matches, next](const QDeadlineTimer& deadline) {
            std::vector<bool>& out = *matches;
            size_t& r = *next;
            while (r < out.size()) {
                out[r] = filter(static_cast<uint32_t>(r));
                ++r;
                // The deadline is checked once every 256 records (r = 256, 512, ...); returning
                // false keeps r, so the next slice resumes there.
                if ((r & 255) == 0 && deadline.hasExpired()) return false;
            }
            return true;
        },
        [matches, next] {
            // An empty report counts as done rather than dividing 0 by 0.
            return matches->empty()
                       ? 1.0
                       : static_cast<double>(*next) / static_cast<double>(matches->size());
        },
        [this, filter, matches, text] {
            // m_applied changes only here, when a pass completes, so OnCancelled restores the text
            // whose filter is really in force.
            m_applied = text;
            Report->Model().SetFilter(filter, matches.get());
            Report->Populate();
        });
}
