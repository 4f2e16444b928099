// The frame's capture path: the item store, the two request grids it feeds, the status bar texts
// and the four timers, wired together. The frame forwards the reader's events to Store().
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "CaptureStore.h"
#include "RealTimeChartViewer.h"
#include "TrafficMeter.h"
#include "grid/ItemSource.h"

class AppSettings;
class CGridControl;
class CGridStream;
class CGridStructure;
class CPaneBase;

class FrameCapture final : public QObject,
                           public ItemSource,
                           private ICaptureViews,
                           private ICaptureTimers {
    Q_OBJECT
public:
    // setStatusText shows (non-empty) or hides (empty) a status bar pane; currentTab gives the
    // main tab control's current index (1 is the URL tree).
    FrameCapture(const AppSettings& settings,
                 std::function<void(int id, const std::string& text)> setStatusText,
                 std::function<int()> currentTab, QObject* parent = nullptr);
    ~FrameCapture() override;

    CaptureStore& Store() { return *m_store; }
    void SetGrids(CGridStream* stream, CGridStructure* structure);
    // The grid of the current main tab.
    CGridControl* GetCurrentGrid() const;
    // The item of the current grid's focused row, or null.
    HttpItem* GetSelectedItem() const;
    // Restarts the selection timer: the panes follow the grid after a short pause.
    void SelectionChanged() { Restart(TIMER_SELECTION); }
    // Restarts the status timer: the status bar follows a rule change after a short pause.
    void StatusChanged() { Restart(TIMER_STATUS); }
    // The panes that show the selection and have a window (only those on show when visibleOnly).
    void SetPanes(std::function<std::vector<CPaneBase*>(bool visibleOnly)> panes) {
        m_panes = std::move(panes);
    }
    // Stops every timer and lets the views go of the items, before the frame is taken apart.
    void Stop();
    // The Traffic Meter's window, made when its pane is first shown; the samples stay here.
    QWidget* CreateTrafficMeterWindow(QWidget* parent);
    CRealTimeChartViewer* TrafficMeterWindow() const { return m_meterView; }
    static constexpr int kMeterMinimumHeight = 110;
    TrafficMeter& Meter() { return m_meter; }
    // Drops the meter's slots and redraws it, keeping its time base (after a restore or import).
    void ResetTrafficMeter();

    // The status bar shows the latest counts: shown once, and no change waits for the throttle.
    bool StatusBarCurrent() const { return !m_statusShown.empty() && !m_statusPending; }

    // Rows the store handed over that still wait for their place in the grids: they go in on
    // the turns of the event loop after the store's flush, a large batch over several turns, so
    // that the window keeps answering.
    bool PlacingRows() const { return !m_unplaced.empty(); }
    // How long one turn may add rows and show them in the grids, and how many it adds whatever
    // the time (tests shrink both).
    void SetPlacementSlice(int64_t budgetNs, size_t minRows) {
        m_sliceBudgetNs = budgetNs;
        m_sliceMinRows = minRows;
    }

    // Hands the records that wait for the GUI thread to the store (the frame sets it). A turn
    // that places rows calls it every quarter of a millisecond of adding: the engine waits for
    // each record to be taken before it writes the slot's next one, so a turn that kept it
    // waiting throughout would cost the capture as much time as the turn takes.
    void SetRecordPump(std::function<void()> pump) { m_pumpRecords = std::move(pump); }

    // ItemSource
    const HttpItem* Find(uint32_t id) const override;

    // ICaptureViews, public for the frame's tests
    void UpdateStatusBar() override;

signals:
    // Items were added to the grids or changed there; the other views may follow.
    void ItemsChanged();
    // Every view must let go of the items now: they are freed next.
    void ItemsCleared();
    // Bodies of new transactions are not being kept (empty: they are again).
    void BodyStorageProblem(const QString& message);
    // No restored item waits to be taken in any more (all are in, or a clear dropped them).
    void AdoptionOver();

private:
    void AddItems(const std::vector<HttpItem*>& items, const SessionStatistics& stats) override;
    void UpdateItems(const std::vector<HttpItem*>& items) override;
    void ClearViews() override;
    void AddTrafficSample(int32_t bytes) override;
    void TickTrafficMeter() override;
    std::vector<uint32_t> SelectedIds() override;
    void ShowItemInPanes(HttpItem* item) override;
    void ShowItemsInPanes(const std::vector<HttpItem*>& items) override;
    void ShowBodyStorageProblem(const std::string& message) override {
        emit BodyStorageProblem(QString::fromUtf8(message));
    }
    void AdoptionEnded() override { emit AdoptionOver(); }

    void PlaceRows();
    template <class Show>
    void ShowInPanes(Show show);

    void Restart(CaptureTimer timer) override;
    void Kill(CaptureTimer timer) override;

    const AppSettings& m_settings;
    std::function<void(int, const std::string&)> m_setStatusText;
    std::function<int()> m_currentTab;
    std::function<std::vector<CPaneBase*>(bool)> m_panes;
    std::unique_ptr<CaptureStore> m_store;
    static constexpr size_t kTimerCount = TIMER_ADOPT + 1;
    std::array<QTimer, kTimerCount> m_timers;  // indexed by CaptureTimer
    // A restart of a running one-shot timer only notes its time (QTimer::start re-registers
    // the timer, at every record); the timer, when it comes due, waits out what is left.
    std::array<int64_t, kTimerCount> m_restartedNs{};  // 0: not restarted since armed
    // The status bar follows at most four times a second, and only in the panes whose text
    // changed: each new text lays the bar out again and shapes its texts, which at a few
    // thousand events a second would cost more than everything else the GUI thread does.
    QTimer m_statusThrottle;
    bool m_statusPending = false;
    std::vector<StatusPane> m_statusShown;  // as last handed to the frame
    void ApplyStatusBar();
    // Guarded: at the frame's destruction the grids may go before the store.
    QPointer<CGridStream> m_stream;
    QPointer<CGridStructure> m_structure;
    // In the store's queue order, each with the session start it was handed over with.
    std::deque<std::pair<const HttpItem*, int64_t>> m_unplaced;
    QTimer m_placeTimer;  // zero interval: the next slice after the events already waiting
    int64_t m_sliceBudgetNs = 10'000'000;
    size_t m_sliceMinRows = 16;
    int64_t m_refreshNs = 0;  // what the grids' refreshes took lately, per turn
    std::function<void()> m_pumpRecords;
    TrafficMeter m_meter;
    QPointer<CRealTimeChartViewer> m_meterView;
    bool MeterOnShow() const;
};
