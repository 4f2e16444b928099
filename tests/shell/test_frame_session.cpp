// Save Session, Restore Session and Import API Logs as the user runs them: through the backstage
// commands, with the file and folder choosers and the message dialog answered by fakes.
#include <signal.h>
#include <sys/resource.h>

#include <QAction>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <string>

#include "CaptureStore.h"
#include "HarReader.h"
#include "LogFolderWriter.h"
#include "../capture/mapping_probe.h"
#include "app_test_support.h"
#include "frame/FrameCapture.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "kit/ribboncommands.h"
#include "test_frame_support.h"

namespace fs = std::filesystem;
using apptest::FakeFiles;
using apptest::FakeFolders;
using apptest::FakePrompter;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// the stream's buffer reports end of input at once.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates before writing, so whatever was there is fully replaced, even by a shorter or empty
// byte string; the tests use it to plant damaged session files and a previous file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets a fresh frame from MakeFrame, a temporary folder for its files, and fakes that
// answer the message dialog, the file chooser and the folder chooser and record every call made to
// them.
class SessionTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        m_frame = MakeFrame();
    }
    // The frame is dropped here, while the fakes still exist: members go in reverse order, so
    // without this reset the fakes would be destroyed before the frame that was given them.
    void TearDown() override { m_frame.reset(); }

    fs::path File(const char* name) const { return fs::path(m_files.path().toStdString()) / name; }
    CaptureStore& Store() { return m_frame->Store(); }
    // Triggers the command's action as a click would, so the whole command path runs, choosers and
    // questions included.
    void Run(int command) { m_frame->Commands()->Action(command)->trigger(); }
    // Pumps events until the store is neither adopting a restored session nor holding pending new
    // or changed items, has no flush scheduled, and the capture is not placing rows, so store and
    // grids agree.
    bool Settled() {
        return PumpUntil([this] {
            return !Store().Adopting() && Store().PendingNewCount() == 0 &&
                   Store().PendingChangedCount() == 0 && !Store().FlushScheduled() &&
                   !m_frame->Capture()->PlacingRows();
        });
    }
    // The rows the Stream grid knows, by transaction id.
    size_t GridRows() const { return m_frame->StreamGrid()->RecordsById.size(); }

    // The transactions of a real capture, through the frame's reader events as the channel
    // delivers them.
    void Capture(const char* har) {
        HarContents contents = ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/" + har);
        ASSERT_TRUE(contents.Ok) << contents.Error;
        for (const ReplayTransaction& t : contents.Transactions) {
            // Failed and filtered transactions never reach the frame, so every count taken after
            // Capture is of the others only.
            if (t.Failed || t.Filtered) continue;
            // The events go in the order the channel delivers them: request header, then response
            // header, then the body.
            m_frame->OnRequestHeader(t.Id, t.UserName, t.AppName, t.Is64Bit, t.IsClient, t.IpAddr,
                                     t.Url, t.RequestHeader, t.RequestContentSize,
                                     t.RequestDecompressedSize, t.Times);
            m_frame->OnResponseHeader(t.Id, t.Status, t.ResponseHeader, t.ResponseContentSize,
                                      t.ResponseDecompressedSize, t.Times);
            // The body goes as a single packet holding at most its first 32768 bytes, which also
            // keeps the size within int32_t.
            if (!t.ResponseBody.empty()) {
                m_frame->OnResponseContentPacket(
                    t.Id, reinterpret_cast<const uint8_t*>(t.ResponseBody.data()),
                    static_cast<int32_t>(std::min<size_t>(t.ResponseBody.size(), 32768)));
            }
        }
        // Later assertions see every transaction in the store and in both grids.
        ASSERT_TRUE(Settled());
    }

    QTemporaryDir m_files;
    std::unique_ptr<CMainFrame> m_frame;
    FakePrompter m_prompter;
    FakeFiles m_chooser;
    FakeFolders m_folders;
};

TEST_F(SessionTest, SavedSessionRestoresWholeAndSavesToTheSameBytes) {
    Capture("multiple-pages.har");
    const size_t count = Store().Items().size();
    ASSERT_GT(count, 5u);
    // Bookmarks the fourth item by hand, setting its flag and comment and entering it in the
    // store's map, so the saved session carries exactly one bookmark.
    HttpItem* marked = Store().Items()[3];
    marked->Bookmarked = 1;
    marked->BookmarkComment = "look here";
    Store().BookmarkedItems()[marked->Id] = marked;
    const std::string markedUrl = marked->Url;
    const SessionStatistics stats = Store().Statistics();
    // Paused before the save; the restore is then expected to leave capture paused.
    Store().SetCapturePaused(true);

    m_chooser.answer = File("first.hds").string();
    Run(FrameId::CmdSaveSession);
    ASSERT_EQ(m_chooser.calls.size(), 1u);
    EXPECT_EQ(m_chooser.calls[0], "save " + FormatSessionDate(std::time(nullptr)) +
                                      " | Session Files (*.hds);;All Files (*) | hds");
    EXPECT_TRUE(m_prompter.shown.empty());
    ASSERT_GT(fs::file_size(File("first.hds")), 44u);

    // IDOK answers the question that warns all captured data will be lost.
    m_prompter.answers = {IDOK};  // "All captured data will be lost."
    Run(FrameId::CmdRestoreSession);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text,
              "All captured data will be lost. Are you sure to continue?");
    ASSERT_TRUE(Settled());

    ASSERT_EQ(Store().Items().size(), count);
    EXPECT_EQ(GridRows(), count);
    EXPECT_EQ(m_frame->StructureGrid()->RecordsById.size(), count);
    EXPECT_EQ(Store().BookmarkedItems().size(), 1u);
    const HttpItem* restored = Store().Items()[3];
    EXPECT_EQ(restored->Url, markedUrl);
    EXPECT_EQ(restored->BookmarkComment, "look here");
    EXPECT_EQ(Store().Statistics().FirstTime, stats.FirstTime);
    EXPECT_EQ(Store().Statistics().LastTime, stats.LastTime);
    EXPECT_EQ(Store().Statistics().BytesSent, stats.BytesSent);
    EXPECT_EQ(Store().Statistics().BytesReceived, stats.BytesReceived);
    EXPECT_EQ(Store().CapturePaused, 1);

    // The restored bodies lie in block files in the live bodies' folder, not in memory: a
    // session of gigabytes needs no such amount of memory.
    ASSERT_FALSE(Store().BodyFolder().empty()) << "the frame made no folder for bodies";
    // For each non-empty body, the file mapped at its first byte must lie in the store's body
    // folder; rfind with position 0 equals 0 only for a prefix match.
    size_t bodies = 0;
    for (const HttpItem* item : Store().Items()) {
        if (item->ResponseContent.empty()) continue;
        ++bodies;
        EXPECT_EQ(MappedFileAt(&item->ResponseContent.front()).rfind(Store().BodyFolder() + "/", 0),
                  0u)
            << item->Url;
    }
    // At least one body was checked, so the loop above proved something.
    EXPECT_GT(bodies, 0u);

    m_chooser.answer = File("second.hds").string();
    Run(FrameId::CmdSaveSession);
    // A restored session saved again gives exactly the bytes of the first save.
    EXPECT_EQ(ReadBytes(File("second.hds")), ReadBytes(File("first.hds")));

    // A restore while capturing leaves capture paused, says so in the status bar, and live
    // traffic that comes meanwhile does not join the restored session.
    Run(FrameId::CmdStartPause);
    // StartPause toggles, so from the paused state this resumes capture.
    ASSERT_EQ(Store().CapturePaused, 0);
    EXPECT_TRUE(m_frame->PausedStatus()->isHidden());
    m_prompter.answers = {IDOK};
    m_chooser.answer = File("first.hds").string();
    Run(FrameId::CmdRestoreSession);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Store().CapturePaused, 1);
    EXPECT_FALSE(m_frame->PausedStatus()->isHidden());
    EXPECT_EQ(m_frame->PausedStatus()->text(), "Paused");
    // Live traffic arriving while the restore left capture paused; the count must stay that of the
    // session.
    Capture("rss.har");
    EXPECT_EQ(Store().Items().size(), count) << "live traffic joined the restored session";
    // Resumed by the user: the note goes, and live traffic comes in again.
    Run(FrameId::CmdStartPause);
    EXPECT_TRUE(m_frame->PausedStatus()->isHidden());
    Capture("rss.har");
    EXPECT_GT(Store().Items().size(), count);
}

TEST_F(SessionTest, DamagedFilesAreRefusedAndTheSessionStays) {
    Capture("rss.har");
    const size_t count = Store().Items().size();
    ASSERT_GT(count, 0u);
    m_chooser.answer = File("good.hds").string();
    Run(FrameId::CmdSaveSession);
    const std::string good = ReadBytes(File("good.hds"));

    // Each case plants a damaged file and names a fragment the error text must contain: an empty
    // file, the first four bytes replaced, half the file, and only its first 20 bytes.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.hds", "", "empty"},
        {"magic.hds", "XXXX" + good.substr(4), "not a session file"},
        {"half.hds", good.substr(0, good.size() / 2), "cannot be read"},
        {"header.hds", good.substr(0, 20), "inside its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(File(c.name), c.bytes);
        m_prompter.shown.clear();
        m_prompter.answers = {IDOK};
        m_chooser.answer = File(c.name).string();
        Run(FrameId::CmdRestoreSession);
        // Two messages: first the data-loss question, then the error.
        ASSERT_EQ(m_prompter.shown.size(), 2u);
        EXPECT_EQ(m_prompter.shown[1].iconKind, kIconError);
        EXPECT_EQ(m_prompter.shown[1].text.rfind("Cannot load data.", 0), 0u);
        EXPECT_NE(m_prompter.shown[1].text.find(c.reason), std::string::npos)
            << m_prompter.shown[1].text;
        ASSERT_TRUE(Settled());
        // A refused file leaves both the store and the grid as they were.
        EXPECT_EQ(Store().Items().size(), count);
        EXPECT_EQ(GridRows(), count);
    }

    // Cancelling the question changes nothing either.
    m_prompter.shown.clear();
    // Cancelling the question ends the command before the file chooser is ever asked.
    m_prompter.answers = {IDCANCEL};
    m_chooser.calls.clear();
    Run(FrameId::CmdRestoreSession);
    EXPECT_TRUE(m_chooser.calls.empty());
    EXPECT_EQ(Store().Items().size(), count);
}

TEST_F(SessionTest, FailedSaveKeepsThePreviousFile) {
    Capture("multiple-pages.har");
    const fs::path path = File("kept.hds");
    // A previous file of 10000 bytes, more than the 4096-byte limit set below; it must be intact
    // after the failed save.
    const std::string previous(10000, 'p');
    WriteBytes(path, previous);

    // Writes beyond 4 KB fail, as on a full disk, long before the session is written.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old limit can be set again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    m_chooser.answer = path.string();
    Run(FrameId::CmdSaveSession);
    // Limit and handler are restored before any assertion, since a failed ASSERT returns and would
    // otherwise leave them in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text.rfind("Cannot save data.", 0), 0u);
    EXPECT_EQ(ReadBytes(path), previous);
    size_t files = 0;
    // Only kept.hds may remain in the folder: any other file the save made has to be gone.
    for (const auto& entry : fs::directory_iterator(m_files.path().toStdString())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no half-written file is left behind";
}

// A restored session goes in over several turns of the event loop. A clear, another restore, a
// save or the window closing meanwhile leaves no item of it behind, loses none and mixes none.
TEST_F(SessionTest, ARestoreTakenInOverSeveralTurnsMeetsClearRestoreSaveAndClose) {
    const auto urls = [this] {
        std::vector<std::string> all;
        for (const HttpItem* item : Store().Items()) all.push_back(item->Url);
        return all;
    };
    Capture("multiple-pages.har");
    // The URLs in store order; a restore must bring back exactly this list.
    const std::vector<std::string> large = urls();
    Store().SetCapturePaused(true);
    m_chooser.answer = File("large.hds").string();
    Run(FrameId::CmdSaveSession);
    // Cleared and resumed so that rss.har alone makes the second, smaller session.
    Run(FrameId::CmdClear);
    Store().SetCapturePaused(false);
    Capture("rss.har");
    const std::vector<std::string> small = urls();
    m_chooser.answer = File("small.hds").string();
    Run(FrameId::CmdSaveSession);
    // Slices of 2 make several turns of the larger session.
    ASSERT_GT(large.size(), 3 * 2u);
    ASSERT_NE(small, large);

    const auto restore = [this](const char* file) {
        // Set before every restore, so each restore adopts two items per turn.
        Store().SetAdoptionSlice(2);
        m_prompter.answers = {IDOK};
        m_chooser.answer = File(file).string();
        Run(FrameId::CmdRestoreSession);
    };

    restore("large.hds");
    EXPECT_TRUE(Store().Adopting()) << "the rest comes on later turns";
    // When the command returns only the first slice of two is in; Settled brings in the rest.
    EXPECT_EQ(Store().Items().size(), 2u);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(urls(), large) << "every transaction, in the order saved";
    EXPECT_EQ(GridRows(), large.size());
    EXPECT_EQ(m_frame->StructureGrid()->RecordsById.size(), large.size());

    restore("large.hds");
    ASSERT_TRUE(Store().Adopting());
    // A clear in the middle of adoption must drop the items still to come, not just those already
    // in.
    Run(FrameId::CmdClear);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Store().Items().empty());
    EXPECT_EQ(GridRows(), 0u) << "no dropped item reached the grids";

    restore("large.hds");
    ASSERT_TRUE(Store().Adopting());
    // A second restore started mid-adoption replaces the first: only the small session's URLs may
    // remain.
    restore("small.hds");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(urls(), small) << "the second session alone";
    EXPECT_EQ(GridRows(), small.size());

    restore("large.hds");
    ASSERT_TRUE(Store().Adopting());
    m_chooser.answer = File("again.hds").string();
    // Saving mid-adoption still writes the whole session, byte for byte as large.hds.
    Run(FrameId::CmdSaveSession);
    EXPECT_TRUE(ReadBytes(File("again.hds")) == ReadBytes(File("large.hds"))) << "saved whole";
    ASSERT_TRUE(Settled());
    EXPECT_EQ(urls(), large);

    restore("large.hds");
    ASSERT_TRUE(Store().Adopting());
    // The frame is closed and destroyed mid-adoption; the event pump after it runs whatever was
    // queued, which must not reach the destroyed frame.
    m_frame->close();
    m_frame.reset();
    QCoreApplication::processEvents();  // nothing of the frame is called after it is gone
}

TEST_F(SessionTest, ImportImportsEverythingAndLeavesCapturePaused) {
    HarContents har = ReadHarFile(std::string(TW_SHARED_DATA_DIR) + "/har/chrome.har");
    ASSERT_TRUE(har.Ok);
    const fs::path logs = File("logs");
    size_t withResponse = 0;
    for (const ReplayTransaction& t : har.Transactions) {
        ASSERT_TRUE(WriteLogTransaction(logs, t).Ok);
        // Counts transactions with a non-empty request header; this is the number the import is
        // expected to bring in.
        withResponse += !t.RequestHeader.empty() ? 1 : 0;
    }
    ASSERT_GT(withResponse, 0u);

    // A folder without transactions keeps the session as it is.
    Capture("rss.har");
    const size_t before = Store().Items().size();
    // A folder holding only a text file and no logs.
    fs::create_directories(File("nothing"));
    WriteBytes(File("nothing") / "readme.txt", "no logs here");
    m_prompter.answers = {IDOK};
    m_folders.answer = File("nothing").string();
    Run(FrameId::CmdImportLogs);
    // The question, then the message that the folder has no logged transactions; the store keeps
    // its items.
    ASSERT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_NE(m_prompter.shown[1].text.find("no logged transactions"), std::string::npos);
    EXPECT_EQ(Store().Items().size(), before);

    Store().SetCapturePaused(true);
    m_prompter.shown.clear();
    m_prompter.answers = {IDOK};
    m_folders.answer = logs.string();
    Run(FrameId::CmdImportLogs);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Store().Items().size(), withResponse);
    EXPECT_EQ(GridRows(), withResponse);
    EXPECT_EQ(Store().CapturePaused, 1);
    // The question, then what came in: nothing went wrong.
    ASSERT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_EQ(m_prompter.shown[1].iconKind, kIconInformation);
    // The second figure is every transaction written, so those without a request header are
    // counted in it but not imported.
    EXPECT_EQ(m_prompter.shown[1].text, std::to_string(withResponse) + " of " +
                                            std::to_string(har.Transactions.size()) +
                                            " transactions imported, 0 problem(s).");

    // An import while capturing leaves capture paused too, and says so.
    Run(FrameId::CmdStartPause);
    ASSERT_EQ(Store().CapturePaused, 0);
    m_prompter.shown.clear();
    m_prompter.answers = {IDOK};
    // The folder chooser still answers with the same logs folder; the import replaces the session,
    // so the count stays withResponse rather than doubling.
    Run(FrameId::CmdImportLogs);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Store().Items().size(), withResponse);
    EXPECT_EQ(Store().CapturePaused, 1);
    EXPECT_FALSE(m_frame->PausedStatus()->isHidden());
    // Live traffic after the import, with capture paused by it, must not be added.
    Capture("rss.har");
    EXPECT_EQ(Store().Items().size(), withResponse) << "live traffic joined the import";
}

}  // namespace
