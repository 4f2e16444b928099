// The window of the "Reports" tab: a table report over every transaction of the capture, shown
// as a page of the report's own look and printed, previewed and exported (HTML page, TSV file,
// workbook) from here.
//
// It keeps the report's choices (twelve column switches, six custom header columns, the sort
// code) and persists them under "Settings/Reports" of the profile. The ribbon's Reports tab
// drives it through the public operations below; everything a command needs is a plain call.
//
// A run over a large capture is made in steps between which the event loop runs: the window
// shows the first screen of rows at once and the rest follows, and an export or a print shows
// its progress and can be cancelled. The report holds item pointers only while a run is being
// made; NoteItemsCleared (the capture is freeing its items) ends the run and gives back its
// memory.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HttpItem.h"
#include "ReportColumns.h"
#include "ReportPage.h"
#include "ReportTable.h"

class CExplorer;
class QComboBox;
class QPrinter;
class QStackedLayout;
class ReportPageView;
class ReportPreviewDialog;
class ReportProgress;
class ReportWriter;
enum ReportWriterMode : int32_t;

// The texts of the report's closing lines, and the time of its heading.
struct ReportFooterInfo {
    std::string Application;
    std::vector<std::string> Browser;   // one line each in HTML, ", " between them elsewhere
    std::vector<std::string> Hardware;  // processor, memory, disk
    std::string Os;
    std::time_t Now = 0;
};
// This program and this machine, now.
ReportFooterInfo CurrentReportFooterInfo();

class CReportCtrl final : public QWidget {
    Q_OBJECT
public:
    // allItems: the frame's item list in arrival order; read at every run, never owned.
    explicit CReportCtrl(const std::vector<HttpItem*>* allItems, QWidget* parent = nullptr);
    ~CReportCtrl() override;

    // Makes the window a child of parent (control id 173) and shows the start page.
    bool Create(QWidget* parent);
    void ShowStartPage();
    // The Reports tab became the current one (or the capture was cleared while it is): keeps
    // the capture's first time for the Offset column, refills the header lists and refreshes.
    void ShowReport(int64_t firstTime, int64_t lastTime);
    // Starts a new run of the report and shows it: the first screen of rows at once, the rest
    // as the event loop lets it be made.
    bool Refresh();
    // The capture is freeing its items: the run in the making ends, an export or print under
    // way stops, and the rows' memory is given back.
    void NoteItemsCleared();

    // Each writes the whole report to path, or asks for a path when it is empty; false when
    // cancelled or when anything failed (the user was told; no partial file is left).
    bool ExportHtml(const std::string& path = {});
    bool ExportTsv(const std::string& path = {});
    // Writes a workbook, then opens it with the desktop's program for it.
    bool ExportExcel(const std::string& path = {});

    // Printing acts on the page shown at that moment; PrintTo sets the printer to the screen's
    // resolution first, so the paper shows the report's proportions on screen. A report too wide
    // for portrait pages is given landscape ones before the dialogs open.
    void Print();
    void PrintPreview();
    // False when the print was cancelled or could not complete.
    bool PrintTo(QPrinter& printer);
    void ChoosePageOrientation(QPrinter& printer) const;

    // Column switches, by column type 1..12 (the Common Columns commands flip them). A change
    // shows at the next run.
    bool ColumnFlag(int type) const;
    void SetColumnFlag(int type, bool on);
    void ToggleColumnFlag(int type);
    // The sort code (the Sort By commands); process-wide, persisted with the other choices.
    static int32_t SortType() { return GetReportSortType(); }
    static void SetSortType(int32_t code) { SetReportSortType(code); }

    // The six custom header columns, request 1..3 then response 1..3. A name of "None" adds no
    // column. Choices(i) lists what the combo offers: "None", then every header name of the
    // capture in byte order, then a chosen name the capture does not hold, which is kept.
    std::string CustomHeader(int index) const;
    void SetCustomHeader(int index, const std::string& name);
    const std::vector<std::string>& CustomHeaderChoices(int index) const;
    // Optional ribbon combos to keep in step with the six names (null entries are skipped).
    void SetCustomHeaderCombos(const std::array<QComboBox*, kReportCustomHeaderCount>& combos);

    // The steps of a run, public for the ribbon and the tests.
    void LoadSettings();
    void SaveSettings();
    void UpdateHeaderNameLists();
    void PrepareItems();
    void BuildColumns();
    void SortItems();

    const std::vector<ReportColumn>& Columns() const { return m_columns; }
    // What the window shows: the start page, or the rows of the last run.
    bool ShowsStartPage() const;
    const CExplorer& StartPage() const { return *m_startPage; }
    const ReportTable& Table() const { return m_table; }
    const ReportPage& Page() const { return m_page; }
    ReportPageView& PageView() const { return *m_view; }
    // True while the last run's rows or the header lists are still being made.
    bool Building() const;
    // Tests fix the time and the machine lines so that outputs compare byte for byte.
    void SetFooterInfoSource(std::function<ReportFooterInfo()> source);

signals:
    // The header lists (and so the custom header choices) were refilled.
    void HeaderNameListsChanged();

private:
    bool AskSaveFileName(const char* defaultExtension, const char* filter, std::string& path);
    bool WriteHeaderRow(ReportWriter& writer, int row);
    bool WriteRows(ReportWriter& writer, int firstRow);
    // The steps of an export before its rows: choices saved, columns built, items ordered with
    // progress. False when stopped.
    bool OrderItemsFor(ReportProgress& progress);
    // Every row's texts made, with progress; false when cancelled.
    bool PrepareToPrint();
    // The same on a progress the caller goes on with: the rows take the first of `steps`.
    bool BuildEveryRow(ReportProgress& progress, double steps);
    bool ItemsStillValid(uint64_t generation) const { return generation == m_itemsGeneration; }
    void BuildSlice();
    bool CollectHeaderNames(ReportTable::Clock::time_point deadline);
    void FinishHeaderNameLists();
    void StartHeaderNameLists();
    bool WriteRow(ReportWriter& writer, size_t index, const HttpItem* item, int firstRow);
    void AddCustomColumn(int32_t type, int index);
    bool Finish(ReportWriter& writer, const char* what, bool written);
    // Orders the items and writes the report with progress; body writes the rows and lines.
    bool RunExport(ReportWriterMode mode, const std::string& target, const char* what,
                   const std::function<bool(ReportWriter&)>& body);
    void SelectChoice(int index, const std::string& name);
    void FillCombos();
    void OnComboChosen(int index, const QString& text);

    const std::vector<HttpItem*>* AllItems;
    std::vector<const HttpItem*> ReportItems;
    std::vector<ReportColumn> m_columns;
    ReportColumnFlags Flags;
    int64_t FirstStartTime = 0;
    int32_t SettingsLoaded = 0;
    std::array<std::string, kReportCustomHeaderCount> m_customHeaders;
    std::array<std::vector<std::string>, kReportCustomHeaderCount> m_choices;
    std::vector<std::string> m_requestNames;
    std::vector<std::string> m_responseNames;
    std::array<QPointer<QComboBox>, kReportCustomHeaderCount> CustomHeaderCombos;
    bool m_fillingCombos = false;
    std::function<ReportFooterInfo()> m_footerInfo;

    QStackedLayout* m_stack = nullptr;
    CExplorer* m_startPage = nullptr;
    ReportTable m_table;
    ReportPage m_page{m_table};
    ReportPageView* m_view = nullptr;
    QTimer m_buildTimer;
    // Bumped whenever the capture frees its items: a job that began under another value stops.
    uint64_t m_itemsGeneration = 0;
    // The header lists made in steps: the next item to read, the names so far.
    bool m_collectingNames = false;
    size_t m_namesAt = 0;
    std::set<std::string> m_requestSet;
    std::set<std::string> m_responseSet;
    // The export or print under way reports its progress here.
    ReportProgress* m_progress = nullptr;
    QPointer<ReportPreviewDialog> m_preview;
};
