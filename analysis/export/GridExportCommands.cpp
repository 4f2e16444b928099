#include "GridExportCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <climits>
#include <memory>

#include "GridExport.h"
#include "GridWorkbook.h"
#include "app/MessageBoxDlg.h"
#include "app/ShellUtils.h"
#include "app/UiSeams.h"
#include "frame/FrameSeams.h"
#include "grid/GridControl.h"

namespace {

int g_progressDelayMs = 400;
// Between two looks at the window the export runs this long undisturbed.
constexpr qint64 kPumpIntervalMs = 50;
// How many failed bodies the message names; the outcome says how many there were.
constexpr size_t kNamedFailures = 10;

// Shows how far an export is once it has run for a moment, and lets the user cancel it. The
// window is application-modal: while it lets events through, no command can clear or replace
// the items being written.
class ProgressWindow final {
public:
    ProgressWindow(QWidget* parent, QString label) : m_parent(parent), m_label(std::move(label)) {
        m_clock.start();
    }

    bool Step(size_t done, size_t total) {
        if (m_dialog && m_dialog->wasCanceled()) return false;
        if (!m_dialog && m_clock.elapsed() < g_progressDelayMs) return true;
        if (m_dialog && m_clock.elapsed() - m_lastPump < kPumpIntervalMs) return true;
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(m_label, "Cancel", 0, 1, m_parent);
            m_dialog->setObjectName("ExportProgress");
            m_dialog->setWindowTitle("Tracewell");
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumDuration(0);
            m_dialog->show();
        }
        m_dialog->setMaximum(static_cast<int>(std::min<size_t>(total, INT_MAX)));
        m_dialog->setValue(static_cast<int>(std::min<size_t>(done, INT_MAX)));
        QCoreApplication::processEvents();
        m_lastPump = m_clock.elapsed();
        return !m_dialog->wasCanceled();
    }

    ExportProgress Callback() {
        return [this](size_t done, size_t total) { return Step(done, total); };
    }

private:
    QWidget* m_parent;
    QString m_label;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
};

using TextWriter = ExportOutcome (*)(const std::vector<HttpItem*>&, const std::string&,
                                     const ExportProgress&);
using FolderWriter = TextWriter;

void ExportTextFile(const std::vector<HttpItem*>& items, QWidget* parent, const char* what,
                    const char* defaultName, const char* filter, const char* suffix,
                    TextWriter write) {
    const std::string path = Files().ChooseSaveFile(parent, defaultName, filter, suffix);
    if (path.empty()) return;
    // Records that arrive while the progress window lets events through add to the store's list.
    const std::vector<HttpItem*> snapshot(items);
    ProgressWindow progress(parent, QString("Saving the %1...").arg(what));
    const ExportOutcome outcome = write(snapshot, path, progress.Callback());
    // A cancelled export leaves the file as it was: nothing to tell.
    if (outcome.Cancelled || outcome.FileWritten) return;
    ShowMessage(false, kIconError,
                std::string("The ") + what + " could not be saved.\n\n" + outcome.Error +
                    "\n\nNothing was written to " + path + ".",
                parent);
}

void ExportBodies(const std::vector<HttpItem*>& items, QWidget* parent, FolderWriter write) {
    std::string folder;
    if (!AskExportFolder(folder, parent)) return;
    const std::vector<HttpItem*> snapshot(items);
    ProgressWindow progress(parent, "Saving the response bodies...");
    const ExportOutcome outcome = write(snapshot, folder, progress.Callback());
    if (!outcome.Error.empty()) {
        ShowMessage(false, kIconError,
                    "The response bodies could not be saved.\n\n" + outcome.Error, parent);
        return;
    }
    const std::string written = std::to_string(outcome.FilesWritten) +
                                (outcome.FilesWritten == 1 ? " file was" : " files were") +
                                " written to " + folder + ".";
    if (outcome.Cancelled) {
        ShowMessage(false, kIconInformation, "The export was cancelled. " + written, parent);
        return;
    }
    if (outcome.FilesFailed == 0) return;
    std::string text = std::to_string(outcome.FilesFailed) + " of " +
                       std::to_string(outcome.FilesFailed + outcome.FilesWritten) +
                       " response bodies could not be saved. " + written + "\n\nNot saved:";
    for (size_t i = 0; i < outcome.Failures.size() && i < kNamedFailures; ++i)
        text += "\n" + outcome.Failures[i];
    if (outcome.FilesFailed > kNamedFailures)
        text += "\n... and " + std::to_string(outcome.FilesFailed - kNamedFailures) + " more";
    ShowMessage(false, kIconWarning, text, parent);
}

}  // namespace

void SetExportProgressDelay(int milliseconds) { g_progressDelayMs = milliseconds; }

bool AskExportFolder(std::string& folder, QWidget* parent) {
    folder.clear();
    return BrowseForFolder(folder, parent);
}

void ExportSummaryTsv(const std::vector<HttpItem*>& items, QWidget* parent) {
    ExportTextFile(items, parent, "summary", "summary.tsv",
                   "Tab Separated Values (*.tsv);;All Files (*)", "tsv", &WriteSummaryTsv);
}

void ExportHeaders(const std::vector<HttpItem*>& items, QWidget* parent) {
    ExportTextFile(items, parent, "headers", "headers.txt", "Text File (*.txt);;All Files (*)",
                   "txt", &WriteHeadersText);
}

void ExportContentChronological(const std::vector<HttpItem*>& items, QWidget* parent) {
    ExportBodies(items, parent, &WriteContentChronological);
}

void ExportContentStructure(const std::vector<HttpItem*>& items, QWidget* parent) {
    ExportBodies(items, parent, &WriteContentStructure);
}

void ExportToExcel(CGridControl* grid, QWidget* parent) {
    if (!grid || !grid->Grid) return;
    const char* name = grid->ControlId() == 1001 ? "Structure.xlsx" : "Stream.xlsx";
    const std::string path =
        Files().ChooseSaveFile(parent, name, "Excel Workbooks (*.xlsx);;All Files (*)", "xlsx");
    if (path.empty()) return;
    ProgressWindow progress(parent, "Copying the rows to a workbook...");
    const ExportOutcome outcome = WriteGridWorkbook(*grid->Grid, path, progress.Callback());
    if (outcome.Cancelled) return;
    if (!outcome.FileWritten) {
        ShowMessage(false, kIconError,
                    "The grid could not be exported.\n\n" + outcome.Error +
                        "\n\nNothing was written to " + path + ".",
                    parent);
        return;
    }
    if (!Shell().Open(path)) {
        ShowMessage(
            false, kIconWarning,
            "The workbook was saved as " + path + ", but the desktop has no program that opens it.",
            parent);
    }
}

void AddGridExports(FrameSeams& seams) {
    seams.ExportItems = [](ExportKind kind, const std::vector<HttpItem*>& items, QWidget* parent) {
        switch (kind) {
            case ExportKind::SummaryTsv:
                ExportSummaryTsv(items, parent);
                break;
            case ExportKind::Headers:
                ExportHeaders(items, parent);
                break;
            case ExportKind::ContentChronological:
                ExportContentChronological(items, parent);
                break;
            case ExportKind::ContentStructure:
                ExportContentStructure(items, parent);
                break;
        }
    };
    seams.ExportToExcel = [](CGridControl* grid, QWidget* parent) { ExportToExcel(grid, parent); };
}
