// Shared set-up of the report tests: one QApplication on the offscreen platform, a profile in a
// fresh temporary folder for every test, and sessions loaded from HAR files through the item
// store's own event handlers, so the items hold what the capture path stores.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "../ui/quiet_views.h"
#include "AppSettings.h"
#include "CaptureStore.h"
#include "ReportCtrl.h"
#include "app/UiSeams.h"

QApplication& ReportTestApp();

// A timing block that starts with sending at start and ends receiving at end (0: unfinished).
inline TransactionTimes Times(int64_t start, int64_t end) {
    TransactionTimes t;
    t.SendFirst = 1;
    t.ExcludeConnect = 1;
    t.SendStart = start;
    t.SendEnd = start;
    t.ReceiveStart = start;
    t.ReceiveEnd = end;
    return t;
}

// A capture: the store and the views and timers it needs, which do nothing here.
class LoadedSession final : private ICaptureTimers {
public:
    LoadedSession();
    ~LoadedSession();
    // Adds every transaction of the HAR file in file order; false when the file did not load.
    bool AddHar(const std::string& path, uint32_t firstId = 1);
    const std::vector<HttpItem*>& Items() const { return m_store.Items(); }
    CaptureStore& Store() { return m_store; }

private:
    void Restart(CaptureTimer) override {}
    void Kill(CaptureTimer) override {}

    AppSettings m_settings;
    QuietViews m_views;
    CaptureStore m_store;
};

// Answers the message dialog and the save dialog, and records what the program would open.
class ScriptedUser final : public MessagePrompter, public FileChooser, public ShellRunner {
public:
    ScriptedUser();
    ~ScriptedUser() override;
    int ShowDialog(bool, int iconKind, const std::string& text, QWidget*) override;
    int ShowSystemBox(const std::string& text, int iconKind, bool) override;
    std::string ChooseSaveFile(QWidget*, const std::string&, const std::string& filter,
                               const std::string& suffix) override;
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&,
                               const std::string&) override {
        return {};
    }
    bool Open(const std::string& target) override;
    bool Run(const std::string&, const std::vector<std::string>&) override { return false; }

    std::vector<std::string> Messages;
    std::vector<std::string> Opened;
    std::vector<std::string> AskedFilters;
    std::string SavePath;  // what the save dialog answers; "" cancels
    bool ShellOpens = true;

private:
    MessagePrompter* m_oldPrompter;
    FileChooser* m_oldChooser;
    ShellRunner* m_oldShell;
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fixed time (UTC) and machine lines, so outputs compare byte for byte.
    static ReportFooterInfo FixedFooter();
    std::unique_ptr<CReportCtrl> MakeReport(const std::vector<HttpItem*>& items);
    std::string Out(const std::string& name) const;

    QTemporaryDir m_profileDir;
    QTemporaryDir m_outDir;
    std::unique_ptr<ScriptedUser> m_user;
};

// Runs the event loop until the report's run and header lists are made (at most a minute).
void WaitForReport(const CReportCtrl& report);
// What the report window shows once made: the start page's text, or the column titles and the
// rows' cells, a line each, cells after tabs.
QString ShownText(const CReportCtrl& report);

std::string ReadFileBytes(const std::string& path);
std::string ReportDataPath(const std::string& name);
std::string SharedHarPath(const std::string& name);
