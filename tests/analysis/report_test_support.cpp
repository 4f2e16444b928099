/*
 * Gives the report tests a shared application, HAR-loaded sessions, a scripted user and a common
 * fixture. ReportTestApp makes one QApplication on first call and registers a gtest environment
 * that deletes it when the tests end. LoadedSession feeds each HAR transaction to the store's
 * start, header and finish handlers in the order capture would call them, then flushes pending
 * items. ReportTest::SetUp needs the application first, points QSettings at a per-test temporary
 * folder and forces UTC. WaitForReport and ShownText poll the report until it stops building
 * before reading it.
 */
#include "report_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "HarReader.h"
#include "app/Explorer.h"

namespace {

// Made on first use, destroyed when the tests end, before the process's static destructors run.
class AppEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        delete s_app;
        s_app = nullptr;
    }
    // Shared by ReportTestApp and TearDown; null means no application exists, either not yet made
    // or already deleted.
    static inline QApplication* s_app = nullptr;
};

}  // namespace

QApplication& ReportTestApp() {
    if (!AppEnvironment::s_app) {
        ::testing::AddGlobalTestEnvironment(new AppEnvironment);
        // Static because QApplication keeps a reference to argc and the argv array for its whole
        // life.
        static int argc = 1;
        static char name[] = "test_report";
        static char* argv[] = {name, nullptr};
        // Must be set before the QApplication is constructed, since the platform is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        AppEnvironment::s_app = new QApplication(argc, argv);
    }
    return *AppEnvironment::s_app;
}

// m_settings and m_views are declared before m_store, so they are built before the store uses
// them; *this is the timer interface, whose calls do nothing.
LoadedSession::LoadedSession() : m_store(m_settings, m_views, *this) {}
LoadedSession::~LoadedSession() = default;

bool LoadedSession::AddHar(const std::string& path, uint32_t firstId) {
    HarOptions options;
    options.FirstId = firstId;
    const HarContents har = ReadHarFile(path, options);
    if (!har.Ok) return false;
    for (const ReplayTransaction& t : har.Transactions) {
        m_store.OnConnectionStarted(t.Id, t.UserName, t.AppName, t.Is64Bit, t.IsClient, t.IpAddr,
                                    t.Times);
        // A failed connection gets only its start and failure events, and its headers are never
        // fed.
        if (t.Failed) {
            m_store.OnConnectionFailed(t.Id, t.Times);
            continue;
        }
        m_store.OnRequestHeader(t.Id, t.UserName, t.AppName, t.Is64Bit, t.IsClient, t.IpAddr, t.Url,
                                t.RequestHeader, t.RequestContentSize, t.RequestDecompressedSize,
                                t.Times);
        m_store.OnResponseHeader(t.Id, t.Status, t.ResponseHeader, t.ResponseContentSize,
                                 t.ResponseDecompressedSize, t.Times);
        m_store.OnConnectionFinished(t.Id, t.Times);
    }
    // Without the flush, the last items might not be in Items() when AddHar returns.
    m_store.FlushPendingItems();
    return true;
}

ScriptedUser::ScriptedUser()
    : m_oldPrompter(SetPrompter(this)),
      m_oldChooser(SetFileChooser(this)),
      m_oldShell(SetShellRunner(this)) {}

ScriptedUser::~ScriptedUser() {
    SetPrompter(m_oldPrompter);
    SetFileChooser(m_oldChooser);
    SetShellRunner(m_oldShell);
}

int ScriptedUser::ShowDialog(bool, int, const std::string& text, QWidget*) {
    Messages.push_back(text);
    return IDOK;
}

int ScriptedUser::ShowSystemBox(const std::string& text, int, bool) {
    Messages.push_back(text);
    return IDOK;
}

std::string ScriptedUser::ChooseSaveFile(QWidget*, const std::string&, const std::string& filter,
                                         const std::string&) {
    AskedFilters.push_back(filter);
    return SavePath;
}

bool ScriptedUser::Open(const std::string& target) {
    Opened.push_back(target);
    // A test sets ShellOpens to false to see how the program handles an open that fails.
    return ShellOpens;
}

void ReportTest::SetUp() {
    ReportTestApp();
    ASSERT_TRUE(m_profileDir.isValid());
    ASSERT_TRUE(m_outDir.isValid());
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profileDir.path());
    // Confirms that settings really land in the temporary profile, so a test never writes to the
    // user's own profile.
    QSettings probe;
    ASSERT_TRUE(probe.fileName().startsWith(m_profileDir.path())) << probe.fileName().toStdString();
    // The heading's time is local time: the golden files hold it in UTC.
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the TZ value that was just set.
    tzset();
    // Reset here and in TearDown so a sort one test chooses never carries into the next.
    SetReportSortType(REPORT_SORT_NONE);
    m_user = std::make_unique<ScriptedUser>();
}

void ReportTest::TearDown() {
    // Destroying the user puts back the prompter, chooser and shell runner it replaced.
    m_user.reset();
    SetReportSortType(REPORT_SORT_NONE);
}

ReportFooterInfo ReportTest::FixedFooter() {
    ReportFooterInfo info;
    info.Application = "Tracewell 1.0.0.1";
    info.Browser = {"Mozilla Firefox 115.0"};
    info.Hardware = {"Test CPU @ 2.00GHz", "RAM 3000MB/8000MB", "HDD 1000MB/2000MB"};
    // Markup characters in a machine line: the HTML footer must escape them like any cell, and
    // the golden file shows whether it does.
    info.Os = "Debian GNU/Linux 12 <bookworm> & \"Tux's\", 6.1.0";
    info.Now = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
    return info;
}

std::unique_ptr<CReportCtrl> ReportTest::MakeReport(const std::vector<HttpItem*>& items) {
    auto report = std::make_unique<CReportCtrl>(&items);
    report->SetFooterInfoSource(FixedFooter);
    return report;
}

std::string ReportTest::Out(const std::string& name) const {
    return (m_outDir.path() + "/").toStdString() + name;
}

void WaitForReport(const CReportCtrl& report) {
    // At most 60000 ms. Each processEvents pass lasts at most 50 ms, so Building is checked again
    // often.
    const QDeadlineTimer deadline(60000);
    while (report.Building() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(report.Building()) << "the report was not made within a minute";
}

QString ShownText(const CReportCtrl& report) {
    WaitForReport(report);
    // When the start page is shown, its text is returned and the table is not read.
    if (report.ShowsStartPage()) return report.StartPage().toPlainText();
    const ReportTable& table = report.Table();
    QString text;
    // Every title and cell is followed by a tab and each row starts with a newline. For example,
    // columns A and B with one row 1, 2 give "A\tB\t\n1\t2\t".
    for (const ReportColumn& column : table.Columns())
        text += QString::fromStdString(column.GetTitle()) + "\t";
    for (size_t row = 0; row < table.RowCount(); ++row) {
        text += "\n";
        for (size_t c = 0; c < table.Columns().size(); ++c) {
            const std::string_view cell = table.Cell(row, c);
            // The view need not end in a null character, so its size is passed explicitly.
            text += QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size())) + "\t";
        }
    }
    return text;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened supplies no characters, so the result is an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string ReportDataPath(const std::string& name) {
    return std::string(TW_REPORT_DATA_DIR) + "/" + name;
}

std::string SharedHarPath(const std::string& name) {
    return std::string(TW_SHARED_DATA_DIR) + "/har/" + name;
}
