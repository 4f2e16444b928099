/*
 * Builds and shows one chart of the captured transactions that pass the chart filters.
 * ApplyChartFilters filters and aggregates every item at once under a wait cursor. Live traffic
 * instead marks the page dirty, and the single-shot follow timer starts a Rebuild that walks the
 * items in slices resumed by a zero-interval timer; only a finished rebuild replaces the data in
 * m_settings. DrawChart picks a builder by chart family and hands the chart to ReplaceChart, which
 * deletes the chart it replaces. The view port, its left edge and width as fractions of the
 * categories, ties together the scroll bar, drag scrolling and the visible range.
 */
#include "ChartsDlg.h"

#include <QApplication>
#include <QChart>
#include <QCursor>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "ChartFiltersDlg.h"
#include "ChartViewer.h"
#include "HttpHelpersText.h"
#include "HttpItem.h"

namespace {

// Positions of the scroll bar: fine enough that a view port over a million labels still moves
// smoothly.
constexpr int kScrollRange = 0x1FFFFFFF;
// The list that stands in for a legend too long for the chart.
constexpr int kLegendListWidth = 240;
// Live traffic redraws the chart at most this often.
constexpr int kFollowIntervalMs = 400;
// A rebuild spread over the event loop works in slices of about this length.
constexpr qint64 kSliceMs = 8;

}  // namespace

// One live rebuild: a filter and a builder made from m_filters and m_settings when it starts, the
// index of the next item to look at, and whether any item passed, which decides at the end between
// drawing and removing the chart.
struct CChartsDlg::Rebuild {
    Rebuild(ChartFilterSet& filters, const ChartSettings& settings)
        : filter(filters), builder(settings) {}
    ChartFilter filter;
    ChartDataBuilder builder;
    size_t next = 0;
    bool anyPassed = false;
};

CChartsDlg::CChartsDlg(const std::vector<HttpItem*>* items, QWidget* parent)
    : QWidget(parent), m_items(items) {
    setObjectName("ChartsDlg");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    m_viewer = new ChartViewer(this);
    m_viewer->setObjectName("ChartViewer");
    // The plot-width fraction is scaled by the view port width: with a view port of 0.2, dragging
    // across the whole plot area moves the left edge by 0.2.
    m_viewer->SetDragScroll(
        [this](double fraction) { SetViewPortLeft(m_viewPortLeft + fraction * m_viewPortWidth); });
    // The view's first chart is the placeholder for no chart: Chart() reports null while it is
    // shown, and ReplaceChart never deletes it.
    m_emptyChart = m_viewer->chart();
    m_emptyChart->legend()->hide();
    m_emptyChart->setBackgroundRoundness(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_viewer, 1);
    m_legendList = new QListWidget(this);
    m_legendList->setObjectName("ChartLegendList");
    m_legendList->setTextElideMode(Qt::ElideMiddle);
    m_legendList->setSelectionMode(QAbstractItemView::NoSelection);
    m_legendList->setFocusPolicy(Qt::NoFocus);
    m_legendList->setFixedWidth(kLegendListWidth);
    m_legendList->hide();
    row->addWidget(m_legendList);
    layout->addLayout(row, 1);
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName("ChartScrollBar");
    m_scrollBar->hide();
    layout->addWidget(m_scrollBar);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &CChartsDlg::OnScroll);

    // The follow timer limits live redraws to one rebuild per interval; the zero-interval slice
    // timer resumes a rebuild on a later pass of the event loop, after pending events.
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(kFollowIntervalMs);
    connect(&m_followTimer, &QTimer::timeout, this, &CChartsDlg::StartLiveRebuild);
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &CChartsDlg::ContinueLiveRebuild);

    // The default runs the dialog modally; the member can be replaced so no person is needed.
    RunFilterDialog = [](CChartFiltersDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_settings.Load();
    ApplyChartFilters();
}

CChartsDlg::~CChartsDlg() {
    // The rebuild is dropped and its timer stopped before the chart and the aggregated data are
    // freed.
    CancelRebuild();
    m_settings.Save();
    RemoveChart();
    m_settings.FreeData();
}

QChart* CChartsDlg::Chart() const {
    return m_viewer->chart() == m_emptyChart ? nullptr : m_viewer->chart();
}

QChartView* CChartsDlg::Viewer() const { return m_viewer; }

// ---------------------------------------------------------------------------------------------

void CChartsDlg::ApplyChartFilters() {
    // A live rebuild still running would later overwrite this result, so it is cancelled, and the
    // dirty flag is cleared because this pass reads every item anyway.
    CancelRebuild();
    m_dirty = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RemoveChart();
    m_settings.FreeData();
    m_hasData = false;
    // With no item list, or no item passing, the chart stays removed and m_hasData stays false.
    const std::vector<HttpItem*> filtered =
        m_items ? ChartFilter(m_filters).Apply(*m_items) : std::vector<HttpItem*>{};
    if (!filtered.empty()) {
        switch (GetChartBuilderKind(m_settings.ChartStyle)) {
            case ChartBuilderKind::Group:
                m_settings.BuildGroupData(filtered);
                break;
            case ChartBuilderKind::Stacked:
                m_settings.BuildStackedData(filtered);
                break;
            case ChartBuilderKind::Time:
                m_settings.BuildTimeData(filtered);
                break;
            case ChartBuilderKind::None:
                break;
        }
        // A build may yield no labels; DrawChart then only updates Scrollable and draws nothing.
        m_hasData = m_settings.LabelCount() > 0;
        DrawChart();
    }
    QApplication::restoreOverrideCursor();
}

void CChartsDlg::NoteItemsChanged() {
    m_dirty = true;
    // While the page is hidden, or a timer or rebuild is pending, only the flag is set: showEvent
    // or the end of the rebuild starts the timer later.
    if (isVisible() && !m_followTimer.isActive() && !m_rebuild) m_followTimer.start();
}

void CChartsDlg::NoteItemsCleared() {
    // The items are about to be freed: nothing may read them after this.
    CancelRebuild();
    m_followTimer.stop();
    m_dirty = false;
    RemoveChart();
    m_settings.FreeData();
    m_hasData = false;
}

void CChartsDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes that came while the page was hidden are picked up once it is shown.
    if (m_dirty && !m_rebuild) m_followTimer.start();
}

void CChartsDlg::StartLiveRebuild() {
    // Returning early leaves m_dirty set, so the change is not lost; a style without a builder
    // kind keeps it pending until the next call.
    if (!m_items || !isVisible() || m_rebuild) return;
    if (GetChartBuilderKind(m_settings.ChartStyle) == ChartBuilderKind::None) return;
    // Cleared before the slices run: items changed during the rebuild set the flag again, and the
    // end of the rebuild schedules the next one.
    m_dirty = false;
    m_rebuild = std::make_unique<Rebuild>(m_filters, m_settings);
    ContinueLiveRebuild();
}

void CChartsDlg::ContinueLiveRebuild() {
    if (!m_rebuild) return;
    Rebuild& r = *m_rebuild;
    // The list is read by index in every slice, so items appended between slices are reached
    // through the loop bound; NoteItemsCleared cancels the rebuild before the list is freed.
    const std::vector<HttpItem*>& items = *m_items;
    QElapsedTimer slice;
    slice.start();
    while (r.next < items.size()) {
        const HttpItem* item = items[r.next++];
        if (item && r.filter.Passes(*item)) {
            r.builder.Add(*item);
            r.anyPassed = true;
        }
        // The clock is read only when next is a multiple of 128, to keep the check cheap; once a
        // slice has run 8 ms the rest waits for the slice timer.
        if ((r.next & 127) == 0 && slice.elapsed() >= kSliceMs) {
            m_sliceTimer.start();
            return;
        }
    }
    // The old data stays in m_settings for redraws and tooltips of the shown chart until the new
    // aggregate is ready.
    m_settings.FreeData();
    if (r.anyPassed) {
        r.builder.Finish(m_settings);
        m_hasData = m_settings.LabelCount() > 0;
        DrawChart();
    } else {
        m_hasData = false;
        RemoveChart();
    }
    m_rebuild.reset();
    // Changes that came during the rebuild start the next round.
    if (m_dirty) m_followTimer.start();
}

void CChartsDlg::CancelRebuild() {
    // Stopping the timer keeps a pending timeout from resuming; ContinueLiveRebuild also returns
    // when no rebuild is left.
    m_sliceTimer.stop();
    m_rebuild.reset();
}

// ---------------------------------------------------------------------------------------------

void CChartsDlg::RemoveChart() { ReplaceChart(nullptr); }

void CChartsDlg::ReplaceChart(QChart* chart) {
    QWidget* viewport = m_viewer->viewport();
    // A tooltip is kept only when a new chart appears under the pointer; otherwise it is hidden,
    // since the shape it named is gone.
    const bool pointerOver = chart && viewport->underMouse();
    if (!pointerOver) QToolTip::hideText();
    // The view lets go of a replaced chart without deleting it; the view's own first chart
    // stands in for "no chart" and stays with the view.
    QChart* old = Chart();
    m_viewer->setChart(chart ? chart : m_emptyChart);
    delete old;
    // The list shows the legend of the chart it was filled for only.
    if (m_legendListChart != chart) {
        m_legendListChart = nullptr;
        m_legendList->clear();
        m_legendList->hide();
    }
    if (!pointerOver) return;
    // Live traffic replaces the chart under a resting pointer. Once the new chart is laid out,
    // the shape under the pointer hears of it again, so its tooltip stays up with the new
    // figure.
    QTimer::singleShot(0, this, [this, chart] {
        QWidget* viewport = m_viewer->viewport();
        // The chart pointer is only compared, never dereferenced: a later replacement may have
        // deleted it before this runs.
        if (m_viewer->chart() != chart || !viewport->underMouse()) return;
        const QPoint at = viewport->mapFromGlobal(QCursor::pos());
        // A synthetic move at the current pointer position, with the current buttons and
        // modifiers, so the view treats it like a real hover.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         QApplication::mouseButtons(), QApplication::keyboardModifiers());
        QCoreApplication::sendEvent(viewport, &move);
    });
}

void CChartsDlg::DrawChart() {
    const int style = m_settings.ChartStyle;
    // Styles 1 to 9 never scroll and all others are marked scrollable; this is set even without
    // data, so the scroll bar code sees the current style.
    m_settings.Scrollable = style >= 1 && style <= 9 ? 0 : 1;
    if (!m_hasData) return;
    QChart* chart = nullptr;
    switch (GetChartFamily(style)) {
        case ChartFamily::Pie:
        case ChartFamily::Doughnut:
            chart = CreatePieChart();
            break;
        case ChartFamily::Bar:
            chart = CreateBarChart();
            break;
        case ChartFamily::Stacked:
            chart = CreateStackedChart();
            break;
        case ChartFamily::Area:
            chart = CreateAreaChart();
            break;
        case ChartFamily::None:
            break;
    }
    // With no builder for the family, or no chart built, the current chart stays as it is.
    if (!chart) return;
    ReplaceChart(chart);
    ++m_drawCount;
    // Drag scrolling is on only when the chart may scroll, scrolling is not switched off, and the
    // view port shows less than all categories.
    m_viewer->EnableDragScroll(m_settings.Scrollable && !m_settings.NoScrolling &&
                               m_viewPortWidth < 1);
    UpdateScrollBar();
}

// The width is the share of categories that fit at pixelsPerLabel: a 600 px view, 20 px per label
// and 59 labels give 600 / (20 × 60) = 0.5.
void CChartsDlg::SetupScrolling(int pixelsPerLabel) {
    if (m_settings.Scrollable == 0 || m_settings.NoScrolling) {
        m_viewPortWidth = 1;
        m_viewPortLeft = 0;
        return;
    }
    const double available = std::max(1, m_viewer->width());
    const double w = available / (pixelsPerLabel * (m_settings.LabelCount() + 1.0));
    // A view port at the end of the series stays there as the series grows with live traffic.
    const bool atEnd = m_viewPortWidth < 1 && m_viewPortLeft + m_viewPortWidth >= 1 - 1e-9;
    m_viewPortWidth = std::min(1.0, w);
    if (atEnd) m_viewPortLeft = 1 - m_viewPortWidth;
    // When the series grows and the width shrinks, or the view widens, the left edge is pulled
    // back into range.
    m_viewPortLeft = std::clamp(m_viewPortLeft, 0.0, 1 - m_viewPortWidth);
}

// Gives the half-open index range [first, last): 100 labels, left 0.5 and width 0.25 give 50 to
// 75; a full view port gives 0 to n.
void CChartsDlg::VisibleRange(int& first, int& last) const {
    const int n = m_settings.LabelCount();
    if (m_viewPortWidth >= 1) {
        first = 0;
        last = n;
        return;
    }
    first = std::clamp(static_cast<int>(std::floor(m_viewPortLeft * n)), 0, n);
    last =
        std::clamp(static_cast<int>(std::ceil((m_viewPortLeft + m_viewPortWidth) * n)), first, n);
    // When rounding gives an empty range, one category is still shown, unless the range is already
    // at the end.
    if (last == first && last < n) ++last;
}

void CChartsDlg::UpdateScrollBar() {
    // setRange and setValue emit valueChanged; the flag makes OnScroll ignore them, so syncing the
    // bar does not redraw again.
    m_updatingScrollBar = true;
    if (m_settings.Scrollable == 0 || m_settings.NoScrolling) {
        m_scrollBar->hide();
    } else {
        m_scrollBar->setVisible(m_viewPortWidth < 1);
        // The page is the view port's share of the range, so the thumb's size matches the visible
        // part and its largest value puts the view port at the end.
        const int page = static_cast<int>(std::ceil(kScrollRange * m_viewPortWidth));
        m_scrollBar->setRange(0, std::max(0, kScrollRange - page));
        m_scrollBar->setPageStep(page);
        m_scrollBar->setSingleStep(std::max(1, page / 10));
        m_scrollBar->setValue(static_cast<int>(kScrollRange * m_viewPortLeft + 0.5));
    }
    m_updatingScrollBar = false;
}

void CChartsDlg::OnScroll(int value) {
    if (m_updatingScrollBar) return;
    SetViewPortLeft(static_cast<double>(value) / kScrollRange);
}

void CChartsDlg::SetViewPortLeft(double left) {
    // An unchanged position returns without a redraw, which also ends the cycle of DrawChart,
    // UpdateScrollBar and OnScroll.
    left = std::clamp(left, 0.0, std::max(0.0, 1 - m_viewPortWidth));
    if (left == m_viewPortLeft) return;
    m_viewPortLeft = left;
    DrawChart();
}

void CChartsDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // How many categories fit depends on the width, so every resize redraws.
    DrawChart();
}

// ---------------------------------------------------------------------------------------------

QString CChartsDlg::ToolTipFor(int category, int series) const {
    const ChartSettings& s = m_settings;
    // An index outside the labels gives an empty tooltip, and ShowToolTip then hides the tip.
    if (category < 0 || category >= s.LabelCount()) return {};
    const ChartFamily family = GetChartFamily(s.ChartStyle);
    ChartTemplateFields f;
    f.Label = f.XLabel = s.Labels[static_cast<size_t>(category)];
    // Stacked charts show the value of one series; the others show the category's share of all
    // values: values 30 and 10 give 75 percent for the first.
    if (family == ChartFamily::Stacked) {
        if (series < 0 || series >= s.SeriesCount()) return {};
        f.DataSetName = s.SeriesNames[static_cast<size_t>(series)];
        f.Value = s.SeriesValues[static_cast<size_t>(series)][static_cast<size_t>(category)];
    } else if (static_cast<size_t>(category) < s.Values.size()) {
        f.Value = s.Values[static_cast<size_t>(category)];
        double total = 0;
        for (double v : s.Values) total += v;
        f.Percent = total != 0 ? f.Value / total * 100 : 0;
    }
    return QString::fromStdString(FormatChartTemplate(s.GetTextTemplates().Tooltip, f));
}

void CChartsDlg::ShowToolTip(const QString& text) {
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, m_viewer);
}

// ---------------------------------------------------------------------------------------------

void CChartsDlg::OnChartFilters() {
    CChartFiltersDlg dialog(this, m_items);
    dialog.SetFilters(m_filters);
    // With no runner or a cancelled dialog the filters stay as they were and nothing is rebuilt.
    if (!RunFilterDialog || !RunFilterDialog(dialog)) return;
    m_filters = dialog.Filters();
    // The four parameter texts are trimmed before use, so surrounding spaces do not take part in
    // the filtering.
    for (std::string* s : {&m_filters.RequestParamName, &m_filters.RequestParamValue,
                           &m_filters.ResponseParamName, &m_filters.ResponseParamValue})
        *s = Trim(*s);
    ApplyChartFilters();
}
