#include "FrameCapture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "AppSettings.h"
#include "RealTimeChartViewer.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "pane/PaneBase.h"

namespace {
constexpr int kIntervals[] = {0, 50, 150, 1000, 50, 0};  // by CaptureTimer

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

FrameCapture::FrameCapture(const AppSettings& settings,
                           std::function<void(int, const std::string&)> setStatusText,
                           std::function<int()> currentTab, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_setStatusText(std::move(setStatusText)),
      m_currentTab(std::move(currentTab)),
      m_store(new CaptureStore(settings, static_cast<ICaptureViews&>(*this),
                               static_cast<ICaptureTimers&>(*this))) {
    static_assert(std::size(kIntervals) == kTimerCount);
    for (int id = TIMER_SELECTION; id <= TIMER_ADOPT; ++id) {
        QTimer& timer = m_timers[id];
        timer.setInterval(kIntervals[id]);
        timer.setSingleShot(id != TIMER_TRAFFIC);
        connect(&timer, &QTimer::timeout, this, [this, id] {
            if (const int64_t restarted = std::exchange(m_restartedNs[id], 0)) {
                const int64_t leftMs = (restarted - SteadyNs()) / 1'000'000 + kIntervals[id];
                if (leftMs > 0) return m_timers[id].start(static_cast<int>(leftMs));
            }
            m_store->OnTimer(id);
        });
    }
    m_timers[TIMER_TRAFFIC].start();
    m_placeTimer.setInterval(0);
    m_placeTimer.setSingleShot(true);
    connect(&m_placeTimer, &QTimer::timeout, this, &FrameCapture::PlaceRows);
    m_statusThrottle.setInterval(250);
    m_statusThrottle.setSingleShot(true);
    connect(&m_statusThrottle, &QTimer::timeout, this, [this] {
        if (m_statusPending) ApplyStatusBar();
    });
}

FrameCapture::~FrameCapture() {
    // The frame is being taken apart around us: free the items without calling back into it.
    m_setStatusText = nullptr;
    m_currentTab = nullptr;
    m_panes = nullptr;
    Stop();
}

void FrameCapture::SetGrids(CGridStream* stream, CGridStructure* structure) {
    m_stream = stream;
    m_structure = structure;
}

void FrameCapture::Stop() {
    for (QTimer& timer : m_timers) timer.stop();
    m_statusThrottle.stop();
    m_placeTimer.stop();
    if (m_store) m_store->ClearAllItems();
}

CGridControl* FrameCapture::GetCurrentGrid() const {
    if (m_currentTab && m_currentTab() == 1) return m_structure;
    return m_stream;
}

HttpItem* FrameCapture::GetSelectedItem() const {
    CGridControl* grid = GetCurrentGrid();
    if (!grid) return nullptr;
    const int64_t id = grid->GetFocusedItemId();
    if (id < 0 || id > UINT32_MAX) return nullptr;
    return m_store->FindItemById(static_cast<uint32_t>(id));
}

const HttpItem* FrameCapture::Find(uint32_t id) const { return m_store->FindItemById(id); }

// ---------------------------------------------------------------------------------------------

// The rows go in on a turn of the event loop of their own: placed inside the store's flush, they
// would hold the window for as long as the flush and the placement take together.
void FrameCapture::AddItems(const std::vector<HttpItem*>& items, const SessionStatistics& stats) {
    for (const HttpItem* item : items) m_unplaced.emplace_back(item, stats.FirstTime);
    if (!m_unplaced.empty() && !m_placeTimer.isActive()) m_placeTimer.start();
}

// A flush at full traffic hands over hundreds of rows, and a restored session all of them; added
// in one go they would hold the window for as long as they take. Changes to rows still waiting
// need nothing: the grids skip an item they have no row for and read its latest state when it
// comes in.
//
// A turn's budget covers the grids' refreshes as well as the rows added: at a million rows the
// refreshes, where the rows enter the model and the view, cost as much as adding the rows, so
// the time they took lately is kept out of the time for adding.
void FrameCapture::PlaceRows() {
    m_placeTimer.stop();
    if (m_unplaced.empty()) return;
    QElapsedTimer clock;
    clock.start();
    const int64_t addBudgetNs = m_sliceBudgetNs - std::min(m_refreshNs, m_sliceBudgetNs);
    // The records taken in between are time the turn owes the engine, not rows it adds: they
    // count against a budget of their own, as long as the adding one.
    constexpr int64_t kPumpEveryNs = 250'000;
    int64_t pumpedNs = 0, nextPumpNs = kPumpEveryNs;
    size_t placed = 0;
    while (!m_unplaced.empty() &&
           (placed < m_sliceMinRows || clock.nsecsElapsed() - pumpedNs < addBudgetNs)) {
        const auto [item, firstTime] = m_unplaced.front();
        m_unplaced.pop_front();
        if (m_stream) m_stream->AddItem(item, firstTime);
        if (m_structure) m_structure->AddItem(item, firstTime);
        ++placed;
        const int64_t now = clock.nsecsElapsed();
        if (m_pumpRecords && now >= nextPumpNs && pumpedNs < addBudgetNs) {
            m_pumpRecords();
            const int64_t after = clock.nsecsElapsed();
            pumpedNs += after - now;
            nextPumpNs = after + kPumpEveryNs;
        }
    }
    const int64_t refreshFrom = clock.nsecsElapsed();
    // The flat grid keeps its whole selection, the tree its focused row.
    if (m_stream) m_stream->RefreshKeepSelection(true);
    if (m_structure) m_structure->RefreshKeepSelection(false);
    // Smoothed, so that one slow refresh (a list moving to a larger block) does not hold the
    // next turns to their least rows.
    m_refreshNs = (3 * m_refreshNs + (clock.nsecsElapsed() - refreshFrom)) / 4;
    if (!m_unplaced.empty()) m_placeTimer.start();
    emit ItemsChanged();
}

void FrameCapture::UpdateItems(const std::vector<HttpItem*>& items) {
    for (CGridControl* grid : {static_cast<CGridControl*>(m_stream.data()),
                               static_cast<CGridControl*>(m_structure.data())}) {
        if (!grid) continue;
        for (const HttpItem* item : items) grid->UpdateItem(item);
    }
    emit ItemsChanged();
}

void FrameCapture::ClearViews() {
    // The rows still waiting belong to the items about to be freed.
    m_unplaced.clear();
    m_placeTimer.stop();
    if (m_stream) m_stream->Clear();
    if (m_structure) m_structure->Clear();
    // The next sample starts a new time base.
    m_meter.Clear();
    if (m_meterView) m_meterView->Reset();
    // Hidden panes too: none may be left showing an item that is about to be freed.
    if (m_panes)
        for (CPaneBase* pane : m_panes(false)) pane->ShowItem(nullptr);
    emit ItemsCleared();
}

QWidget* FrameCapture::CreateTrafficMeterWindow(QWidget* parent) {
    if (!m_meterView) {
        m_meterView = new CRealTimeChartViewer(m_meter, parent);
        // Its axis labels and curve stay readable when a pane opened beside it takes room.
        m_meterView->setMinimumHeight(kMeterMinimumHeight);
    }
    return m_meterView;
}

bool FrameCapture::MeterOnShow() const { return m_meterView && m_meterView->isVisible(); }

void FrameCapture::ResetTrafficMeter() {
    if (m_meterView) m_meterView->Reset();
}

// Traffic that arrives while the meter is hidden is not counted, also once it is shown again.
void FrameCapture::AddTrafficSample(int32_t bytes) {
    if (MeterOnShow()) m_meter.AddSample(static_cast<uint32_t>(bytes));
}

void FrameCapture::TickTrafficMeter() {
    if (MeterOnShow() && m_meter.TickWantsRedraw()) m_meterView->Redraw();
}

// Only the panes on show take the selection. The others let go of what they showed, so that a
// pane behind another tab holds nothing of a large selection; they catch up when they are shown
// again, which forces a refresh.
template <class Show>
void FrameCapture::ShowInPanes(Show show) {
    if (!m_panes) return;
    const std::vector<CPaneBase*> onShow = m_panes(true);
    for (CPaneBase* pane : m_panes(false)) {
        if (std::find(onShow.begin(), onShow.end(), pane) != onShow.end())
            show(*pane);
        else
            pane->ShowItem(nullptr);
    }
}

void FrameCapture::ShowItemInPanes(HttpItem* item) {
    ShowInPanes([item](CPaneBase& pane) { pane.ShowItem(item); });
}

void FrameCapture::ShowItemsInPanes(const std::vector<HttpItem*>& items) {
    ShowInPanes([&items](CPaneBase& pane) { pane.ShowItems(items); });
}

std::vector<uint32_t> FrameCapture::SelectedIds() {
    CGridControl* grid = GetCurrentGrid();
    return grid ? grid->GetSelectedItemIds() : std::vector<uint32_t>{};
}

void FrameCapture::UpdateStatusBar() {
    if (m_statusThrottle.isActive()) {
        m_statusPending = true;  // shown when the throttle ends
        return;
    }
    ApplyStatusBar();
}

void FrameCapture::ApplyStatusBar() {
    m_statusPending = false;
    m_statusThrottle.start();
    if (!m_setStatusText) return;
    std::vector<StatusPane> panes = ComputeStatusPanes(*m_store, m_settings, GetSelectedItem());
    for (size_t i = 0; i < panes.size(); ++i) {
        const StatusPane& pane = panes[i];
        if (i < m_statusShown.size()) {
            const StatusPane& shown = m_statusShown[i];
            if (shown.Id == pane.Id && shown.Visible == pane.Visible &&
                (!pane.Visible || shown.Text == pane.Text))
                continue;
        }
        m_setStatusText(pane.Id, pane.Visible ? pane.Text : std::string());
    }
    m_statusShown = std::move(panes);
}

void FrameCapture::Restart(CaptureTimer timer) {
    QTimer& t = m_timers[timer];
    if (t.isSingleShot() && t.isActive()) {
        m_restartedNs[timer] = SteadyNs();
        return;
    }
    m_restartedNs[timer] = 0;
    t.start(kIntervals[timer]);
}

void FrameCapture::Kill(CaptureTimer timer) {
    m_restartedNs[timer] = 0;
    m_timers[timer].stop();
}
