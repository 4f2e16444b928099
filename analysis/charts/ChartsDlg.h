// The page of the main window's "Diagrams" tab: one chart of the captured transactions, drawn
// with Qt Charts from ChartSettings over the transactions that pass the chart filters.
//
// The main frame (and the Diagrams ribbon) drive it through these operations:
//   ApplyChartFilters()  filter, build and draw anew: on selecting the tab, on Refresh, after a
//                        gallery choice (ChartStyle) or an axis choice (X1, X2, Y1)
//   DrawChart()          draw the current data again: after a colour command or a switch
//                        (ShowLegend, ShowLabels, Horizontally, NoScrolling)
//   UpdateScrollBar()    after the No Scrolling switch
//   OnChartFilters()     the "Filters" command: the Chart Filters dialog, then a rebuild
//   IsEnhancedStyle()    whether the legend and background colour commands apply
//   Settings(), Filters() the choices those commands change
// While the page is shown it follows live traffic: NoteItemsChanged() (new or changed items)
// schedules a rebuild at most a few times a second, and that rebuild aggregates in slices of a
// few milliseconds so the event loop never waits for a large capture. NoteItemsCleared() must
// be called before the items are freed.
//
// Bar, stacked and area charts with more categories than fit scroll horizontally: only the
// categories in the view port are handed to Qt Charts, so a long series costs no more to draw
// than a short one.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ChartFilters.h"
#include "ChartSettings.h"

struct HttpItem;
class QChart;
class QFont;
class QChartView;
class QLegendMarker;
class QListWidget;
class QScrollBar;
class ChartViewer;

// Where a sector's label goes. Qt Charts draws an outside label above a short line at the end
// of the sector's arm, running away from the pie; the arm is lengthened until the label clears
// the pie (and its depth below), stays inside bounds and meets no label already placed, the
// larger sectors' first. A label that finds no such place is not shown: the legend and the
// tooltip still name its sector.
struct PieLabelPlace {
    bool shown = false;
    double armFactor = 0;  // the arm's length over the radius, as QPieSlice takes it
    QRectF box;            // the label's box in the coordinates of centre and bounds
};
// values: the sectors anticlockwise from the top; depth: how far below the pie its depth is
// drawn (0 for a flat pie).
std::vector<PieLabelPlace> PlacePieLabels(const std::vector<double>& values,
                                          const QStringList& texts, const QFont& font,
                                          QPointF centre, double radius, double depth,
                                          const QRectF& bounds, double shortestArm);
// The colour a legend swatch of fill is edged with on background: fill itself when it stands
// out (3:1, what a graphic needs), else the nearest shade of it that does.
QColor SwatchEdge(const QColor& fill, const QColor& background);

class CChartsDlg final : public QWidget {
    Q_OBJECT
public:
    // items: the main frame's list of captured transactions; it must outlive this window.
    explicit CChartsDlg(const std::vector<HttpItem*>* items, QWidget* parent = nullptr);
    ~CChartsDlg() override;
    CChartsDlg(const CChartsDlg&) = delete;
    CChartsDlg& operator=(const CChartsDlg&) = delete;

    ChartSettings& Settings() { return m_settings; }
    ChartFilterSet& Filters() { return m_filters; }

    void ApplyChartFilters();
    void DrawChart();
    void UpdateScrollBar();
    bool IsEnhancedStyle() const { return IsEnhancedChartStyle(m_settings.ChartStyle); }
    void OnChartFilters();

    void NoteItemsChanged();
    void NoteItemsCleared();

    // The chart on show, or null; the scroll bar; the view port as fractions of the categories.
    QChart* Chart() const;
    QChartView* Viewer() const;
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    // The list that stands in for the chart's legend when its entries do not all fit beside the
    // chart; hidden otherwise.
    QListWidget* LegendList() const { return m_legendList; }
    double ViewPortLeft() const { return m_viewPortLeft; }
    double ViewPortWidth() const { return m_viewPortWidth; }
    void SetViewPortLeft(double left);
    // The tooltip of a sector, bar, segment or point (category index, series index for stacked
    // charts), as hovering it shows; empty when there is none.
    QString ToolTipFor(int category, int series = 0) const;
    // True while a rebuild spread over the event loop is under way.
    bool RebuildRunning() const { return m_rebuild != nullptr; }
    // How often the chart was drawn; live traffic redraws at most a few times a second.
    int DrawCount() const { return m_drawCount; }
    // Runs the Chart Filters dialog; a test replaces it to answer without a person.
    std::function<bool(class CChartFiltersDlg&)> RunFilterDialog;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Rebuild;
    void StartLiveRebuild();
    void ContinueLiveRebuild();
    void CancelRebuild();
    void RemoveChart();
    void ReplaceChart(QChart* chart);
    void SetupScrolling(int pixelsPerLabel);
    void VisibleRange(int& first, int& last) const;
    QChart* CreatePieChart();
    QChart* CreateBarChart();
    QChart* CreateStackedChart();
    QChart* CreateAreaChart();
    void ShowToolTip(const QString& text);
    // Shows the legend of chart with names for its markers: in the chart while every entry
    // fits, else as the scrolling list beside it. Long names are shortened in the middle,
    // where names of one kind differ least; hovering an entry shows the whole name.
    void ShowLegend(QChart* chart, const QList<QLegendMarker*>& markers, const QStringList& names);
    void OnScroll(int value);

    const std::vector<HttpItem*>* m_items;
    ChartSettings m_settings;
    ChartFilterSet m_filters;
    ChartViewer* m_viewer = nullptr;
    QChart* m_emptyChart = nullptr;  // shown while there is no chart; owned by the view
    QScrollBar* m_scrollBar = nullptr;
    QListWidget* m_legendList = nullptr;
    QChart* m_legendListChart = nullptr;  // the chart whose legend the list shows
    double m_viewPortLeft = 0;
    double m_viewPortWidth = 1;
    bool m_hasData = false;
    int m_drawCount = 0;
    bool m_updatingScrollBar = false;

    // Live traffic.
    bool m_dirty = false;
    QTimer m_followTimer;
    QTimer m_sliceTimer;
    std::unique_ptr<Rebuild> m_rebuild;
};
