// Save Session, Restore Session and Import API Logs: the session file and the log folder as the
// backstage's first commands.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSocketNotifier>
#include <algorithm>
#include <ctime>
#include <limits>
#include <streambuf>

#include "CaptureStore.h"
#include "FrameCapture.h"
#include "ImportEvents.h"
#include "LogImporter.h"
#include "MainFrame.h"
#include "SessionFile.h"
#include "app/MessageBoxDlg.h"
#include "app/StringTable.h"
#include "app/UiSeams.h"
#include "grid/GridStream.h"
#include "kit/workerprogress.h"

namespace {

constexpr const char* kSessionFilter = "Session Files (*.hds);;All Files (*)";
constexpr unsigned kCannotSave = 167;
constexpr unsigned kCannotLoad = 168;
constexpr unsigned kDataWillBeLost = 169;
constexpr const char* kLogError = "An error occurred while processing the log.";
constexpr size_t kProblemsShown = 10;

// A storing stream over a QIODevice, so that the session writer can write into a QSaveFile.
class DeviceBuffer final : public std::streambuf {
public:
    explicit DeviceBuffer(QIODevice& device) : m_device(device) {
        setp(m_buffer, m_buffer + sizeof m_buffer);
    }
    ~DeviceBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const qint64 n = pptr() - pbase();
        if (n > 0 && m_device.write(pbase(), n) != n) return false;
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return true;
    }
    QIODevice& m_device;
    char m_buffer[64 * 1024];
};

// A progress dialog with Cancel for work that runs on the GUI thread: it appears only when the
// work lasts, and lets the event loop run at most every 50 ms so that the work stays fast.
class Progress final {
public:
    Progress(QWidget* parent, const QString& text) : m_dialog(text, "Cancel", 0, 0, parent) {
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_clock.start();
    }
    // False once the user cancelled.
    bool Step(size_t done, size_t total) {
        if (m_clock.elapsed() < 50 && done < total) return !m_dialog.wasCanceled();
        m_clock.restart();
        const int max = static_cast<int>(std::min<size_t>(total, std::numeric_limits<int>::max()));
        if (m_dialog.maximum() != max) m_dialog.setMaximum(max);
        m_dialog.setValue(static_cast<int>(std::min<size_t>(done, static_cast<size_t>(max))));
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
};

// The reason under the string-table message, so that the user learns what was wrong.
void ShowFailure(unsigned stringId, const std::string& reason, QWidget* parent) {
    std::string text = LoadStringText(stringId);
    if (!reason.empty()) text += "\n\n" + reason;
    ShowMessage(false, kIconError, text, parent);
}

// What an import did: how many transactions came in, and what was left out and why.
std::string ImportSummary(const LogImportResult& result) {
    std::string text;
    if (!result.Problems.empty()) text = std::string(kLogError) + "\n\n";
    text += std::to_string(result.Imported) + " of " + std::to_string(result.Found) +
            " transactions imported" +
            (result.Cancelled ? " before the import was cancelled" : "") + ", " +
            std::to_string(result.Problems.size()) + " problem(s)";
    text += result.Problems.empty() ? "." : ":";
    for (size_t i = 0; i < result.Problems.size() && i < kProblemsShown; ++i)
        text += "\n" + result.Problems[i];
    if (result.Problems.size() > kProblemsShown)
        text += "\n... and " + std::to_string(result.Problems.size() - kProblemsShown) + " more.";
    return text;
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string FormatSessionDate(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    char text[100];
    const size_t n = std::strftime(text, sizeof text, "%B %d, %Y", &local);
    return std::string(text, n);
}

void CMainFrame::HoldLiveRecords(bool hold) {
    // While a session is replaced, live records wait in the reader's hand-over (the engine waits
    // for them to be taken); afterwards they go to the new session.
    m_holdLiveRecords = hold;
    FollowLiveRecordHold();
}

// A restored session is taken in over several turns of the event loop, and live records wait
// until it is all in: the store would otherwise take in the rest at once for the first live
// transaction, which holds the window as long as taking it all in at once did.
bool CMainFrame::LiveRecordsHeld() const { return m_holdLiveRecords || Store().Adopting(); }

void CMainFrame::FollowLiveRecordHold() {
    if (m_shutDown) return;
    const bool held = LiveRecordsHeld();
    if (m_queueNotifier) m_queueNotifier->setEnabled(!held);
    if (!held) PumpThreadQueue();
}

void CMainFrame::AfterSessionReplaced() {
    if (m_seams.ResetSearchPositions) m_seams.ResetSearchPositions();
    m_capture->ResetTrafficMeter();
    m_capture->UpdateStatusBar();
    m_capture->SelectionChanged();
    UpdateCommandStates();
}

void CMainFrame::OnSaveSession() {
    const std::string path =
        Files().ChooseSaveFile(this, FormatSessionDate(std::time(nullptr)), kSessionFilter, "hds");
    if (path.empty()) return;

    CaptureStore& store = Store();
    const SessionStatistics& stats = store.Statistics();
    SessionFileHeader header;
    header.FilteredCount = stats.FilteredCount;
    header.BytesSent = ClampToInt32(stats.BytesSent);
    header.BytesReceived = ClampToInt32(stats.BytesReceived);
    header.FirstTime = stats.FirstTime;
    header.LastTime = stats.LastTime;
    header.TreeMode = m_gridStream ? m_gridStream->TreeMode : 0;

    // The old file stays untouched until the new one is complete.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        ShowFailure(kCannotSave, file.errorString().toStdString(), this);
        return;
    }
    SessionSaveResult result;
    bool committed = false;
    {
        // The items are copied out: the event loop runs meanwhile, and a flush may grow the
        // list. The writer reads them on its own thread, so live records wait until it is done:
        // none may change an item under it. A session restored a moment ago may still be taking
        // its items in: the file gets all of them.
        store.FinishAdoption();
        const std::vector<HttpItem*> items = store.Items();
        HoldLiveRecords(true);
        RunOffGuiThread(this, "Saving the session...", [&](const WorkerProgress& progress) {
            {
                DeviceBuffer buffer(file);
                std::ostream out(&buffer);
                result = SaveSession(out, header, items, progress);
            }
            // The commit waits for the file to reach the disk: part of the writer's work.
            committed = result.Ok && !result.Cancelled && file.commit();
        });
        HoldLiveRecords(false);
    }
    if (result.Cancelled) {
        file.cancelWriting();
        return;
    }
    if (!committed) {
        file.cancelWriting();
        ShowFailure(kCannotSave, result.Ok ? file.errorString().toStdString() : result.Error, this);
    }
}

void CMainFrame::OnRestoreSession() {
    CaptureStore& store = Store();
    if (!store.Items().empty() &&
        ShowMessageId(kDataWillBeLost, true, kIconQuestion, this) != IDOK) {
        return;
    }
    const std::string path = Files().ChooseOpenFile(this, "", kSessionFilter, "hds");
    if (path.empty()) return;

    // The reader makes items of its own, apart from the store's, on its own thread. Their
    // bodies go to files beside the live ones, so that a session of gigabytes does not need
    // as much memory.
    SessionLoadResult loaded;
    const std::string bodies = store.BodyFolder();
    RunOffGuiThread(this, "Restoring the session...", [&](const WorkerProgress& progress) {
        loaded = LoadSessionFile(path, progress, bodies);
    });
    if (loaded.Cancelled) return;
    if (!loaded.Ok) {
        // Nothing of the current session has been touched.
        ShowFailure(kCannotLoad, loaded.Error, this);
        return;
    }

    HoldLiveRecords(true);
    store.ClearAllItems();
    SessionStatistics& stats = store.Statistics();
    stats.FilteredCount = loaded.Header.FilteredCount;
    stats.BytesSent = loaded.Header.BytesSent;
    stats.BytesReceived = loaded.Header.BytesReceived;
    stats.FirstTime = loaded.Header.FirstTime;
    stats.LastTime = loaded.Header.LastTime;
    if (m_gridStream) m_gridStream->SetTreeMode(loaded.Header.TreeMode != 0 ? 1 : 0);
    store.AdoptItems(std::move(loaded.Items));
    store.StartLiveAfterOffline();
    // A restored session is looked at, not added to: live traffic waits until the user resumes.
    SetCapturePaused(1);
    AfterSessionReplaced();
    HoldLiveRecords(false);
}

void CMainFrame::OnImportLogs() {
    CaptureStore& store = Store();
    if (!store.Items().empty() &&
        ShowMessageId(kDataWillBeLost, true, kIconQuestion, this) != IDOK) {
        return;
    }
    std::string folder;
    if (!Folders().ChooseFolder(this, "Import API Logs", "", &folder) || folder.empty()) return;

    // The folder is looked at before the session is cleared: one without transactions keeps it.
    const LogFolderListing listing = ListLogFolder(folder);
    if (!listing.Ok || listing.Entries.empty()) {
        ShowFailure(kCannotLoad,
                    listing.Ok ? "The folder holds no logged transactions." : listing.Error, this);
        return;
    }

    HoldLiveRecords(true);
    store.ClearAllItems();
    // The pause is about live traffic: an import started while paused still goes through.
    store.SetCapturePaused(false);
    ImportEvents sink(store);
    LogImporter importer(&sink);
    LogImportResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Progress progress(this, "Importing the log folder...");
        importer.Progress = [&](size_t done, size_t total) { return progress.Step(done, total); };
        result = importer.Import(listing);
        QApplication::restoreOverrideCursor();
    }
    // Imported transactions are looked at, not added to: live traffic waits until the user
    // resumes.
    SetCapturePaused(1);
    store.StartLiveAfterOffline();
    AfterSessionReplaced();
    HoldLiveRecords(false);

    ShowMessage(false, kIconInformation, ImportSummary(result), this);
}
