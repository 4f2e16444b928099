// The window of the "Reports" tab: a table report over every transaction of the capture, shown
// as an HTML page and printed, previewed and exported (HTML page, TSV file, workbook) from here.
//
// It keeps the report's choices (twelve column switches, six custom header columns, the sort
// code) and persists them under "Settings/Reports" of the profile. The ribbon's Reports tab
// drives it through the public operations below; everything a command needs is a plain call.
//
// The report reads the frame's item list only during a run: it keeps no item pointer between
// runs, so clearing the capture can never leave it holding freed items.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HttpItem.h"
#include "ReportColumns.h"
#include "app/Explorer.h"

class QComboBox;
class QPrinter;
class QTemporaryDir;
class ReportWriter;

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

class CReportCtrl final : public CExplorer {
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
    // Rebuilds the report into this window's private temporary folder and shows it. False (with
    // a message, the page shown unchanged) when it could not be written.
    bool Refresh();

    // Each writes the whole report to path, or asks for a path when it is empty; false when
    // cancelled or when anything failed (the user was told; no partial file is left).
    bool ExportHtml(const std::string& path = {});
    bool ExportTsv(const std::string& path = {});
    // Writes a workbook, then opens it with the desktop's program for it.
    bool ExportExcel(const std::string& path = {});

    // Printing acts on the page shown at that moment; PrintTo sets the printer to the screen's
    // resolution first.
    void Print();
    void PrintPreview();
    void PrintTo(QPrinter& printer);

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
    // The page shown (the report file of the last refresh, or empty for the start page).
    std::string ReportFilePath() const;
    // Tests fix the time and the machine lines so that outputs compare byte for byte.
    void SetFooterInfoSource(std::function<ReportFooterInfo()> source);

signals:
    // The header lists (and so the custom header choices) were refilled.
    void HeaderNameListsChanged();

private:
    bool AskSaveFileName(const char* defaultExtension, const char* filter, std::string& path);
    bool WriteHeaderRow(ReportWriter& writer, int row);
    bool WriteRows(ReportWriter& writer, int firstRow);
    bool WriteRow(ReportWriter& writer, size_t index, const HttpItem* item, int firstRow);
    void AddCustomColumn(int32_t type, int index);
    bool Finish(ReportWriter& writer, const char* what, bool written);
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
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::function<ReportFooterInfo()> m_footerInfo;
};
