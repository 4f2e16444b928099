// The HTTP Engine Settings dialog: what it shows of the settings document, what OK stores and
// sends (and refuses), the exceptions list with names that hold blanks, SSL decryption turned on
// from it, and an excepted application's traffic left out by the engine.
#include <signal.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <mutex>

#include "../platform/child_process.h"
#include "../support/qt_test_support.h"
#include "CaptureStore.h"
#include "EngineSettingsDlg.h"
#include "FrameIds.h"
#include "SettingsSender.h"
#include "app_test_support.h"
#include "frame/MainFrame.h"
#include "kit/messagebar.h"
#include "kit/ribboncommands.h"
#include "seams/FrameSeams.h"
#include "test_frame_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakePrompter;

std::vector<std::string> Names(const MatchList& list) {
    std::vector<std::string> names;
    for (const MatchItem& item : list) names.push_back(item.Regex);
    return names;
}

TEST(ExceptionList, NamesByLineOrByBlanksAndQuotedNamesWhole) {
    struct Case {
        const char* fault;
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"two names on one line became one that matches nothing",
         "chrome.exe Firefox",
         {"chrome.exe", "Firefox"}},
        {"names typed after the list's last line",
         "outlook.exe\nchrome firefox\tthunderbird\n",
         {"outlook.exe", "chrome", "firefox", "thunderbird"}},
        {"a quoted name with a blank became two", "\"My App\"\n", {"My App"}},
        {"a quoted name beside others", "a \"b c\" d", {"a", "b c", "d"}},
        {"an unclosed quote runs past its line", "\"x y\nz", {"x y", "z"}},
        {"blanks around names and empty lines",
         "\n  chrome.exe \r\n\r\n\t\"svc host\"\t\n\n",
         {"chrome.exe", "svc host"}},
        {"CR LF line ends", "outlook.exe\r\nskype.exe\r\n", {"outlook.exe", "skype.exe"}},
        {"empty quotes", "\"\" a", {"a"}},
        {"nothing", "", {}},
        {"only blanks", " \t\n \n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(ParseExceptionList(c.text)), c.names) << c.fault;
    // What the box shows of a stored name reads back as that name.
    for (const std::string name : {"chrome", "My App", "a\tb"})
        EXPECT_EQ(Names(ParseExceptionList(FormatExceptionName(name) + "\n")),
                  std::vector<std::string>{name})
            << name;
}

class EngineSettingsDlgTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Documents are sent from detached threads.
        SetSettingsRecordWriter([](int kind, const void* data, DWORD length) -> BOOL {
            std::lock_guard<std::mutex> lock(m_sentLock);
            if (kind == 109) m_sent.emplace_back(static_cast<const char*>(data), length);
            return TRUE;
        });
    }
    void TearDown() override {
        SetSettingsRecordWriter(nullptr);
        ClearSent();
    }
    size_t SentCount() {
        std::lock_guard<std::mutex> lock(m_sentLock);
        return m_sent.size();
    }
    void ClearSent() {
        std::lock_guard<std::mutex> lock(m_sentLock);
        m_sent.clear();
    }
    // The last settings document the engine received, read back as the engine reads it.
    AppSettings LastSent() {
        AppSettings received;
        EXPECT_TRUE(PumpUntil([&] { return SentCount() > 0; }));
        std::string payload;
        {
            std::lock_guard<std::mutex> lock(m_sentLock);
            if (m_sent.empty()) return received;
            payload = m_sent.back();
        }
        // A length-prefixed document: an int32 byte count, then the XML.
        const std::string path = m_profileDir.path().toStdString() + "/received.xml";
        testsupport::WriteFile(path, payload.substr(4));
        received.LoadFromFile(path);
        return received;
    }
    void Show(CEngineSettingsDlg& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    void ClickOk(CEngineSettingsDlg& dialog) {
        ASSERT_TRUE(testsupport::ClickDialogButton(&dialog, QDialogButtonBox::Ok));
    }

    FakePrompter prompter;

private:
    // The writer is a plain function: what it records lives beside it.
    static inline std::mutex m_sentLock;
    static inline std::vector<std::string> m_sent;
};

TEST_F(EngineSettingsDlgTest, ShowsTheDocumentAndOkStoresAndSendsIt) {
    m_settings.HttpMode = 1;
    m_settings.HttpsMode = 2;
    m_settings.ShowConnectionErrors = 1;
    m_settings.ShowDnsErrors = 1;
    m_settings.Exceptions = {{"outlook.exe", ""}, {"My App.exe", ""}};
    CEngineSettingsDlg dialog(m_settings);
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), "HTTP Engine Settings");
    EXPECT_EQ(dialog.HttpModeCombo()->currentText(), "When Tracewell starts");
    EXPECT_EQ(dialog.HttpsModeCombo()->currentText(), "Do not decrypt HTTPS");
    // Without decryption the HTTPS start cannot be chosen, and the SSL button is offered.
    EXPECT_FALSE(dialog.HttpsModeCombo()->isEnabled());
    EXPECT_TRUE(dialog.EnableSslButton()->isVisible());
    EXPECT_TRUE(dialog.ConnectionErrorsCheck()->isChecked());
    EXPECT_FALSE(dialog.DnsErrorsCheck()->isVisible());
    // A stored name with a blank shows quoted, so that it reads back as one name.
    EXPECT_EQ(dialog.ExceptionsEdit()->toPlainText(), "outlook.exe\n\"My App.exe\"\n");

    // The user adds a quoted name with blanks and unticks the errors.
    dialog.ExceptionsEdit()->setFocus();
    dialog.ExceptionsEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.ExceptionsEdit(), "\"Web Helper.exe\"");
    // On the box itself: the check box is as wide as the dialog, its text is not.
    QTest::mouseClick(dialog.ConnectionErrorsCheck(), Qt::LeftButton, {},
                      QPoint(8, dialog.ConnectionErrorsCheck()->height() / 2));
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Names(m_settings.Exceptions),
              (std::vector<std::string>{"outlook.exe", "My App.exe", "Web Helper.exe"}));
    EXPECT_EQ(m_settings.ShowConnectionErrors, 0);
    const AppSettings received = LastSent();
    EXPECT_EQ(Names(received.Exceptions), Names(m_settings.Exceptions));
    EXPECT_EQ(received.HttpMode, 1);
    EXPECT_EQ(received.HttpsMode, 2);
    EXPECT_EQ(received.ShowConnectionErrors, 0);
    EXPECT_EQ(received.ShowDnsErrors, 1) << "the hidden box sends its loaded value back";
}

TEST_F(EngineSettingsDlgTest, TheHttpPartNeverStartsLaterThanTheHttpsPart) {
    m_settings.DecryptSsl = 1;
    m_settings.HttpMode = 1;
    m_settings.HttpsMode = 1;
    CEngineSettingsDlg dialog(m_settings);
    Show(dialog);
    EXPECT_TRUE(dialog.HttpsModeCombo()->isEnabled());
    EXPECT_FALSE(dialog.EnableSslButton()->isVisible());
    // HTTPS at the system's start pulls HTTP along.
    dialog.HttpsModeCombo()->setFocus();
    QTest::keyClick(dialog.HttpsModeCombo(), Qt::Key_Up);
    EXPECT_EQ(dialog.HttpsModeCombo()->currentIndex(), 0);
    EXPECT_EQ(dialog.HttpModeCombo()->currentIndex(), 0);
    // Moving HTTP later again leaves HTTPS alone; "Do not decrypt HTTPS" moves nothing.
    dialog.HttpModeCombo()->setFocus();
    QTest::keyClick(dialog.HttpModeCombo(), Qt::Key_Down);
    EXPECT_EQ(dialog.HttpModeCombo()->currentIndex(), 1);
    EXPECT_EQ(dialog.HttpsModeCombo()->currentIndex(), 0);
    dialog.HttpsModeCombo()->setCurrentIndex(1);
    dialog.HttpsModeCombo()->setFocus();
    QTest::keyClick(dialog.HttpsModeCombo(), Qt::Key_Down);
    EXPECT_EQ(dialog.HttpsModeCombo()->currentIndex(), 2);
    EXPECT_EQ(dialog.HttpModeCombo()->currentIndex(), 1);
    // Cancel keeps the document as it was.
    dialog.reject();
    EXPECT_EQ(m_settings.HttpMode, 1);
    EXPECT_EQ(m_settings.HttpsMode, 1);
    EXPECT_EQ(SentCount(), 0u);
}

TEST_F(EngineSettingsDlgTest, AStartModeOutsideTheListsShowsAsTheNearestChoice) {
    struct Case {
        const char* name;
        int httpMode, httpsMode;
        int shownHttp, shownHttps;
    };
    const Case cases[] = {
        {"HTTPS mode 5 from a settings file", 0, 5, 0, 2},
        {"HTTP mode past its list", 5, 1, 1, 1},
        {"negative modes", -1, -3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.shown.clear();
        ClearSent();
        m_settings.DecryptSsl = 1;
        m_settings.HttpMode = c.httpMode;
        m_settings.HttpsMode = c.httpsMode;
        CEngineSettingsDlg dialog(m_settings);
        Show(dialog);
        EXPECT_EQ(dialog.HttpModeCombo()->currentIndex(), c.shownHttp);
        EXPECT_EQ(dialog.HttpsModeCombo()->currentIndex(), c.shownHttps);
        // The user is not trapped: OK goes through at once, with what the dialog shows.
        ClickOk(dialog);
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(PumpUntil([&] { return SentCount() > 0; }));
        EXPECT_EQ(LastSent().HttpMode, c.shownHttp);
        EXPECT_EQ(LastSent().HttpsMode, c.shownHttps);
    }
}

TEST_F(EngineSettingsDlgTest, WordingSaysWhatIsTrueOnThisSystem) {
    m_settings.Exceptions = {{"outlook.exe", ""}, {"My App", ""}};
    CEngineSettingsDlg dialog(m_settings);
    Show(dialog);
    QStringList texts;
    for (QComboBox* combo : {dialog.HttpModeCombo(), dialog.HttpsModeCombo()})
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    EXPECT_TRUE(texts.contains("When the computer starts")) << texts.join('|').toStdString();
    for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains("Windows")) << text.toStdString();
        EXPECT_FALSE(text.contains(".exe")) << text.toStdString();
    }
    // The stored names stay as stored; one with a blank shows quoted and reads back whole.
    ClickOk(dialog);
    ASSERT_EQ(m_settings.Exceptions.size(), 2u);
    EXPECT_EQ(m_settings.Exceptions[0].Regex, "outlook.exe");
    EXPECT_EQ(m_settings.Exceptions[1].Regex, "My App");
}

TEST_F(EngineSettingsDlgTest, SslTurnedOnFromTheDialogStaysOnAfterCancelAndHidesTheMessageBar) {
    // The prompt sends its document to the engine and waits for it to be taken: this test's
    // documents go through the real channel.
    SetSettingsRecordWriter(nullptr);
    setenv("TW_KOBJ_NAMESPACE", ("ssl-dialog-" + std::to_string(getpid())).c_str(), 1);
    const fs::path engineDir = m_profileDir.path().toStdString() + "/engine";
    ChildProcess engine({TW_REPLAY_PATH, "--generate", "3", "--stay", "--print", "--settings-dir",
                         engineDir.string()});
    ASSERT_EQ(engine.ReadLine(20000).rfind("engine: ready", 0), 0u);
    m_settings.DecryptSsl = 0;
    m_settings.HttpsMode = 2;
    auto frame = MakeFrame();
    AddEngineSettings(frame->Seams(), m_settings);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_NE(frame->SslMessageBar(), nullptr);
    ASSERT_TRUE(frame->SslMessageBar()->isVisible());
    prompter.answers = {IDYES};
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CEngineSettingsDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        QTest::mouseClick(dialog->EnableSslButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->HttpsModeCombo()->isEnabled());
        EXPECT_FALSE(dialog->EnableSslButton()->isVisible());
        EXPECT_EQ(dialog->HttpsModeCombo()->currentText(), "When Tracewell starts");
        dialog->reject();
    });
    frame->Commands()->Action(FrameId::CmdEngineSettings)->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_settings.DecryptSsl, 1);
    EXPECT_EQ(m_settings.HttpsMode, 1);
    EXPECT_FALSE(frame->SslMessageBar() && frame->SslMessageBar()->isVisible());
    // The document with decryption on reached the engine before Cancel.
    AppSettings kept;
    kept.LoadFromFile((engineDir / "settings.xml").string());
    EXPECT_EQ(kept.DecryptSsl, 1);
    EXPECT_EQ(kept.HttpsMode, 1);
    frame.reset();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

// ---------------------------------------------------------------------------------------------

constexpr const char* kExcepted = "WebKit Web Inspector";  // the application of safari.har

TEST_F(FrameTest, AnApplicationExceptedInTheDialogIsNoLongerMonitored) {
    setenv("TW_KOBJ_NAMESPACE", ("except-e2e-" + std::to_string(getpid())).c_str(), 1);
    qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
    FakePrompter prompter;
    const std::string har = std::string(TW_SHARED_DATA_DIR) + "/har/";
    const fs::path engineDir = m_profileDir.path().toStdString() + "/engine";
    ChildProcess engine({TW_REPLAY_PATH, "--har", har + "arcelormittal.com.har", "--har",
                         har + "safari.har", "--loop", "--rate", "200", "--print", "--settings-dir",
                         engineDir.string()});
    ASSERT_EQ(engine.ReadLine(20000).rfind("engine: ready", 0), 0u);
    auto frame = MakeFrame();
    AddEngineSettings(frame->Seams(), m_settings);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CaptureStore& store = frame->Store();
    auto ofApp = [&](size_t from, const std::string& app) {
        size_t n = 0;
        for (size_t i = from; i < store.Items().size(); ++i)
            n += store.Items()[i]->AppName.rfind(app, 0) == 0;
        return n;
    };
    // Both applications arrive before the exception.
    ASSERT_TRUE(
        PumpUntil([&] { return ofApp(0, kExcepted) >= 3 && ofApp(0, "Chrome") >= 3; }, 30000));

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CEngineSettingsDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        dialog->ExceptionsEdit()->setFocus();
        dialog->ExceptionsEdit()->moveCursor(QTextCursor::End);
        // Its name holds blanks: quoted, it stays one name.
        QTest::keyClicks(dialog->ExceptionsEdit(), "\"webkit web inspector\"");
        testsupport::ClickDialogButton(dialog, QDialogButtonBox::Ok);
        if (dialog->isVisible()) dialog->reject();
    });
    frame->Commands()->Action(FrameId::CmdEngineSettings)->trigger();
    ASSERT_TRUE(seen);
    ASSERT_EQ(Names(m_settings.Exceptions), std::vector<std::string>{"webkit web inspector"});

    // The engine keeps the name whole in settings.xml and stops sending that application.
    ASSERT_TRUE(PumpUntil(
        [&] {
            AppSettings kept;
            kept.LoadFromFile((engineDir / "settings.xml").string());
            return Names(kept.Exceptions) == std::vector<std::string>{"webkit web inspector"};
        },
        20000));
    // The engine decides the exceptions when it queues a transaction: those queued before the
    // document came (up to sixteen waiting, five under way) still arrive, and after that many
    // more every transaction was decided with the exception in force.
    constexpr size_t kDecidedBefore = 16 + 5;
    const size_t decided = store.Items().size();
    ASSERT_TRUE(PumpUntil([&] { return store.Items().size() >= decided + kDecidedBefore; }, 60000));
    const size_t after = store.Items().size();
    const long long filteredBefore = store.Statistics().FilteredCount;
    // Two more rounds of both captures (59 transactions a round).
    ASSERT_TRUE(PumpUntil([&] { return ofApp(after, "Chrome") >= 80; }, 60000));
    EXPECT_EQ(ofApp(after, kExcepted), 0u);
    EXPECT_EQ(store.Statistics().FilteredCount, filteredBefore)
        << "left out, not announced as filtered";
    frame.reset();
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
