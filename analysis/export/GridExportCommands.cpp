#include "GridExportCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>

#include "GridExport.h"
#include "GridWorkbook.h"
#include "app/MessageBoxDlg.h"
#include "app/ShellUtils.h"
#include "app/UiSeams.h"
#include "grid/GridControl.h"
#include "kit/workerprogress.h"
#include "seams/FrameSeams.h"

namespace {

int g_progressDelayMs = 400;
// Between two looks at the window the export runs this long undisturbed.
constexpr qint64 kPumpIntervalMs = 50;
// How many failed bodies the message names; the outcome says how many there were.
constexpr size_t kNamedFailures = 10;
// The GUI thread reads grid rows for the workbook this long per turn of its event loop.
constexpr qint64 kReadSliceMs = 10;
constexpr size_t kRowsPerRead = 128;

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

// Slices of rows on their way from the GUI thread to the workbook's writer: a few at most, so
// that the copy never holds the whole sheet.
class RowQueue final {
public:
    static constexpr size_t kMaxSlices = 4;

    bool Full() const {
        const std::lock_guard lock(m_mutex);
        return m_slices.size() >= kMaxSlices;
    }
    bool Stopped() const {
        const std::lock_guard lock(m_mutex);
        return m_stopped;
    }
    void Push(std::vector<SheetRow> rows) {
        const std::lock_guard lock(m_mutex);
        m_slices.push_back(std::move(rows));
        m_changed.notify_all();
    }
    // No more rows come.
    void Close() {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // The writer takes no more rows.
    void Stop() {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    // The next slice, waiting for it; false once the queue is closed and empty.
    bool Pop(std::vector<SheetRow>& rows) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_slices.empty() || m_closed; });
        if (m_slices.empty()) return false;
        rows = std::move(m_slices.front());
        m_slices.pop_front();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<SheetRow>> m_slices;
    bool m_closed = false;
    bool m_stopped = false;
};

// On the writer's thread: the queued rows into a workbook at path. The file's close is the last
// step of the progress.
ExportOutcome WriteQueuedRows(const std::string& path, const std::vector<std::string>& captions,
                              size_t total, RowQueue& queue, const WorkerProgress& progress) {
    ExportOutcome outcome;
    GridSheetWriter writer(path, captions);
    bool ok = writer.Open();
    size_t written = 0;
    std::vector<SheetRow> rows;
    while (ok && queue.Pop(rows)) {
        if (!progress(written, total + 1)) {
            queue.Stop();
            outcome.Cancelled = true;
            return outcome;  // the writer removes the unfinished file
        }
        ok = writer.Write(rows);
        written += rows.size();
    }
    queue.Stop();
    progress(total, total + 1);
    if (ok && writer.Commit()) {
        outcome.FileWritten = true;
    } else {
        outcome.Error = writer.Error();
    }
    return outcome;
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
    GridSheetReader reader(*grid->Grid);
    ExportOutcome outcome;
    outcome.Error = reader.TooLarge();
    if (outcome.Error.empty()) {
        // The GUI thread reads the rows from the grid a slice at a time, between its other
        // events, while the writer's thread writes the slices read before and then the
        // workbook's file, its longest part.
        RowQueue queue;
        QTimer reading;
        reading.setInterval(0);
        QObject::connect(&reading, &QTimer::timeout, [&] {
            if (queue.Stopped() || reader.Done()) {
                queue.Close();
                reading.stop();
                return;
            }
            if (queue.Full()) return;
            QElapsedTimer slice;
            slice.start();
            std::vector<SheetRow> rows;
            while (!reader.Done() && slice.elapsed() < kReadSliceMs) {
                std::vector<SheetRow> more = reader.Read(kRowsPerRead);
                std::move(more.begin(), more.end(), std::back_inserter(rows));
            }
            queue.Push(std::move(rows));
        });
        reading.start();
        const std::vector<std::string> captions = reader.Captions();
        const size_t total = reader.RowCount();
        RunOffGuiThread(parent, "Copying the rows to a workbook...",
                        [&](const WorkerProgress& progress) {
                            outcome = WriteQueuedRows(path, captions, total, queue, progress);
                        });
        reading.stop();
    }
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
