// The grid exports as the user runs them: the frame's slots, the dialogs answered by a scripted
// user, the messages when an export fails or is cancelled part-way, and the progress window's
// Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "GridExportCommands.h"
#include "export_test_user.h"
#include "report_test_support.h"
#include "seams/FrameSeams.h"
#include "test_item_har_source.h"

namespace fs = std::filesystem;

namespace {

// Walks the folder recursively and keeps only regular files, as paths relative to the folder, so
// that subfolders made by a body export are not counted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    return files;
}

class GridExportUiTest : public ::testing::Test {
protected:
    // The settings are pointed at the temporary profile folder, in INI format, before the scripted
    // user and the exports are made, so whatever the exports store lands in that folder. The two
    // ASSERTs end the test at once if either temporary folder could not be created.
    void SetUp() override {
        ReportTestApp();
        ASSERT_TRUE(m_profile.isValid());
        ASSERT_TRUE(m_out.isValid());
        QCoreApplication::setOrganizationName("Quorvane");
        QCoreApplication::setApplicationName("TracewellPro");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path());
        m_user = std::make_unique<ExportUser>();
        // Fills the seams' export callbacks; the tests then call ExportItems and ExportToExcel
        // through them, as the frame's slots would.
        AddGridExports(m_seams);
    }
    // The scripted user goes first. The progress delay is then set to 400 because the progress
    // test lowers it to 0, and a later test should not start with that value.
    void TearDown() override {
        m_user.reset();
        SetExportProgressDelay(400);
    }
    // Joins the output folder and a name with "/". For example, Out("summary.tsv") gives
    // "<out>/summary.tsv". A name may hold a subfolder, as "missing/summary.tsv" does.
    std::string Out(const std::string& name) const {
        return (m_out.path() + "/").toStdString() + name;
    }

    QTemporaryDir m_profile;
    QTemporaryDir m_out;
    std::unique_ptr<ExportUser> m_user;
    FrameSeams m_seams;
};

TEST_F(GridExportUiTest, EachKindWritesWhatTheUserChoseAndCancelDoesNothing) {
    LoadedSession session;
    ASSERT_TRUE(session.AddHar(SharedHarPath("chrome.har")));
    std::vector<HttpItem*> items = session.Items();
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(m_seams.ExportItems && m_seams.ExportToExcel);

    // Cancelled dialogs: nothing is written, nothing is said.
    for (ExportKind kind : {ExportKind::SummaryTsv, ExportKind::Headers,
                            ExportKind::ContentChronological, ExportKind::ContentStructure})
        m_seams.ExportItems(kind, items, nullptr);
    EXPECT_TRUE(FilesBelow(m_out.path().toStdString()).empty());
    EXPECT_TRUE(m_user->Messages.empty());
    // Only the summary and the headers offer a file name. The two body kinds ask for a folder, so
    // they add nothing to OfferedNames.
    EXPECT_EQ(m_user->OfferedNames, (std::vector<std::string>{"summary.tsv", "headers.txt"}));

    m_user->SavePath = Out("summary.tsv");
    m_seams.ExportItems(ExportKind::SummaryTsv, items, nullptr);
    m_user->SavePath = Out("headers.txt");
    m_seams.ExportItems(ExportKind::Headers, items, nullptr);
    EXPECT_TRUE(m_user->Messages.empty());
    const std::string summary = ReadFileBytes(Out("summary.tsv"));
    // The summary has one more line than there are items. For example, 30 items give 31 newlines.
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'),
              static_cast<long>(items.size() + 1));
    EXPECT_NE(ReadFileBytes(Out("headers.txt")).find("[User="), std::string::npos);
}

TEST_F(GridExportUiTest, FailuresSayWhatFailedAndWhatWasWritten) {
    LoadedSession session;
    ASSERT_TRUE(session.AddHar(SharedHarPath("chrome.har")));

    // The "missing" subfolder is never created, so the save fails. The message must name what
    // failed and the path where nothing was written.
    m_user->SavePath = Out("missing/summary.tsv");
    m_seams.ExportItems(ExportKind::SummaryTsv, session.Items(), nullptr);
    ASSERT_EQ(m_user->Messages.size(), 1u);
    EXPECT_TRUE(m_user->Messages[0].starts_with("The summary could not be saved.\n\n"))
        << m_user->Messages[0];
    EXPECT_TRUE(
        m_user->Messages[0].ends_with("Nothing was written to " + Out("missing/summary.tsv") + "."))
        << m_user->Messages[0];

    // Two bodies, the folder of one blocked by a file of that name.
    auto owned = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    std::vector<HttpItem*> bodies;
    // Takes the first two items that have a body, skipping any that share the first pick's host.
    // The two bodies then go to different host folders, which the expected "Host/" prefix of the
    // message relies on.
    for (const auto& item : owned) {
        if (item->ResponseContentSize <= 0) continue;
        if (!bodies.empty() && bodies.front()->Host == item->Host) continue;
        bodies.push_back(item.get());
        if (bodies.size() == 2) break;
    }
    ASSERT_EQ(bodies.size(), 2u);
    const fs::path folder = Out("bodies");
    fs::create_directories(folder);
    // A plain file named after the second host stands where that host's folder would go. Only that
    // body fails, which gives "1 of 2" not saved and 1 written.
    std::ofstream(folder / bodies[1]->Host.str()) << "in the way";
    m_user->Folder = folder.string();
    // Cleared so that the count of one message below belongs to this export alone.
    m_user->Messages.clear();
    m_seams.ExportItems(ExportKind::ContentStructure, bodies, nullptr);
    ASSERT_EQ(m_user->Messages.size(), 1u);
    const std::string& text = m_user->Messages[0];
    EXPECT_TRUE(
        text.starts_with("1 of 2 response bodies could not be saved. 1 file was written to " +
                         folder.string() + ".\n\nNot saved:\n" + bodies[1]->Host + "/"))
        << text;
    // Exactly two files: the body that was written and the blocking file placed above.
    EXPECT_EQ(FilesBelow(folder).size(), 2u) << "the written body and the file in the way";
}

TEST_F(GridExportUiTest, ProgressWindowCancelsABodyExportAndTheMessageCountsTheFiles) {
    auto owned = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    std::vector<HttpItem*> items;
    // The real transactions many times over: enough work for the window to come up twice.
    while (items.size() < 20000) {
        for (const auto& item : owned) items.push_back(item.get());
    }
    // With no delay, the progress window can show as soon as the export starts.
    SetExportProgressDelay(0);
    m_user->Folder = Out("bodies");
    fs::create_directories(m_user->Folder);
    // Cancel once the window shows that work was done, as a user would.
    bool clicked = false;
    QTimer watcher;
    // A zero-interval timer fires whenever the event loop runs, so it can only click while the
    // export processes events. The clicked flag keeps it to a single click.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->value() <= 0 || clicked) continue;
            EXPECT_EQ(dialog->objectName(), "ExportProgress");
            // The window's maximum equals the item count, which means one step for each item.
            EXPECT_EQ(dialog->maximum(), static_cast<int>(items.size()));
            // Takes the first push button among the dialog's children to press Cancel.
            if (auto* cancel = dialog->findChild<QPushButton*>()) {
                cancel->click();
                clicked = true;
            }
        }
    });
    watcher.start();
    m_seams.ExportItems(ExportKind::ContentChronological, items, nullptr);
    watcher.stop();
    ASSERT_TRUE(clicked) << "the progress window never showed";
    // After the cancel, some but not all bodies are on disk. The message must give the exact
    // number counted there.
    const size_t written = FilesBelow(m_user->Folder).size();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, items.size());
    ASSERT_EQ(m_user->Messages.size(), 1u);
    EXPECT_EQ(m_user->Messages[0], "The export was cancelled. " + std::to_string(written) +
                                       " files were written to " + m_user->Folder + ".");
}

}  // namespace
