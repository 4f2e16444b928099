// The HTTP Submitter pane as a user drives it: a request composed in its boxes reaches a server
// of the test's own on 127.0.0.1 as composed, Edit && Reply fills it from a captured transaction,
// and a pane closed during a request goes without waiting for the server or crashing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <cstring>

#include "../ui/app_test_support.h"
#include "../ui/test_frame_support.h"
#include "HttpItem.h"
#include "HttpSubmitterDlg.h"
#include "loopback_server.h"

namespace {

// Before each test, proxy mode 1 and a five-second timeout are stored in the settings the pane
// reads. The pane then sends straight to the loopback server and a failure comes quickly.
class SubmitterPaneTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        QSettings().setValue("Settings/HTTPSubmitter/ProxyMode", 1);
        QSettings().setValue("Settings/HTTPSubmitter/Timeout", 5);
    }
    // Its shown list is where the tests look for messages the pane displayed.
    apptest::FakePrompter m_prompter;
};

TEST_F(SubmitterPaneTest, AComposedRequestReachesTheServerAsComposed) {
    LoopbackServer server([](const std::string&, int) {
        return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    });
    CHttpSubmitterDlg dlg;
    dlg.InitDialog();
    // InitDialog puts a default User-Agent line in the header box. Once a preset agent is chosen,
    // the sent request must carry the preset's agent and none of the default text.
    EXPECT_EQ(dlg.HeaderBox()->toPlainText(), "User-Agent: Tracewell v7.2\n");
    dlg.MethodBox()->setCurrentText("put");
    dlg.UrlBox()->setText(QString::fromStdString(server.Url("/items/7")));
    dlg.AgentBox()->setCurrentText("Google Chrome");
    dlg.HeaderBox()->setPlainText(dlg.HeaderBox()->toPlainText() + "X-Note: one\n");
    // "name=caf" is 8 bytes and the UTF-8 é is 2 more, so 10 bytes for 9 characters.
    // Content-Length: 10 thus shows the header counts bytes.
    dlg.ContentBox()->setPlainText("name=caf\xc3\xa9");
    // Typing keeps exactly one Content-Length line with the byte count.
    EXPECT_EQ(dlg.HeaderBox()->toPlainText().count("Content-Length"), 1);
    EXPECT_TRUE(dlg.HeaderBox()->toPlainText().contains("Content-Length: 10"));

    // The spy catches SubmitDone, whose arguments are read below as success, status and error
    // text. wait runs the event loop until the signal comes or ten seconds pass.
    QSignalSpy done(&dlg, &CHttpSubmitterDlg::SubmitDone);
    dlg.SubmitButton()->click();
    // The button stays disabled while the request runs and comes back when SubmitDone arrives.
    EXPECT_FALSE(dlg.SubmitButton()->isEnabled());
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(done.at(0).at(0).toBool()) << done.at(0).at(2).toString().toStdString();
    EXPECT_EQ(done.at(0).at(1).toLongLong(), 204);
    EXPECT_TRUE(dlg.SubmitButton()->isEnabled());
    EXPECT_EQ(dlg.ResultLabel()->text(), "Status: 204");
    EXPECT_TRUE(m_prompter.shown.empty());

    const std::string received = server.Requests().at(0);
    EXPECT_EQ(received.rfind("PUT /items/7 HTTP/1.1\r\n", 0), 0u) << received;
    EXPECT_NE(received.find("\r\nUser-Agent: " + dlg.UserAgentPresets.at("Google Chrome") + "\r\n"),
              std::string::npos);
    EXPECT_EQ(received.find("Tracewell v7.2"), std::string::npos);
    EXPECT_NE(received.find("\r\nX-Note: one\r\n"), std::string::npos);
    EXPECT_NE(received.find("\r\nContent-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), "name=caf\xc3\xa9");
    // The texts are kept for the next start.
    EXPECT_EQ(QSettings().value("Settings/HTTPSubmitter/2003").toString(),
              QString::fromStdString(server.Url("/items/7")));
}

TEST_F(SubmitterPaneTest, AFailureIsShownAndTheButtonComesBack) {
    CHttpSubmitterDlg dlg;
    dlg.InitDialog();
    dlg.UrlBox()->setText("http://127.0.0.1:1/");  // nothing listens on port 1
    QSignalSpy done(&dlg, &CHttpSubmitterDlg::SubmitDone);
    dlg.SubmitButton()->click();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_TRUE(dlg.SubmitButton()->isEnabled());
    // A failure shows exactly one message, whose text carries the error code.
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_NE(m_prompter.shown[0].text.find("Error Code: 7"), std::string::npos);
}

TEST_F(SubmitterPaneTest, ClosingThePaneDuringARequestCancelsAndJoinsTheWorker) {
    std::atomic<bool> release{false};
    // The handler holds the request until release, so the pane is destroyed while the request is
    // still running.
    LoopbackServer server([&](const std::string&, int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    QSettings().setValue("Settings/HTTPSubmitter/Timeout", 60);
    {
        auto dlg = std::make_unique<CHttpSubmitterDlg>();
        dlg->InitDialog();
        dlg->UrlBox()->setText(QString::fromStdString(server.Url("/hang")));
        dlg->SubmitButton()->click();
        // Waits until the server has the request, so the reset below happens while the worker is
        // really waiting on it.
        ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
        const auto start = std::chrono::steady_clock::now();
        dlg.reset();  // must neither wait for the 60 s time-out nor let the worker touch it
        // 30 s is half the 60 s timeout set above. Passing shows that closing ended the wait
        // instead of sitting it out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    QCoreApplication::processEvents();  // a late queued answer would land here
    // Set only after the pane is gone, so the handler can return and the server can close.
    release = true;
}

// ShowItem takes the method, URL, body and request headers without the request line, with CRLF
// shown as LF. It returns the agent box to index 0 and leaves the file box as typed.
TEST_F(SubmitterPaneTest, EditAndReplyFillsThePaneFromATransaction) {
    CHttpSubmitterDlg dlg;
    dlg.InitDialog();
    dlg.FileBox()->setText("/tmp/keep");
    HttpItem item;
    item.Method = "POST";
    item.Url = "https://example.org/api?x=1";
    item.RequestHeader = "POST /api?x=1 HTTP/1.1\r\nHost: example.org\r\nContent-Type: text/plain\r\n";
    const std::string body = "hello=world";
    ASSERT_TRUE(AppendContentPacket(body.data(), static_cast<int32_t>(body.size()),
                                    item.RequestContent));
    dlg.AgentBox()->setCurrentText("iPhone");
    dlg.ShowItem(&item);
    EXPECT_EQ(dlg.MethodBox()->currentText(), "POST");
    EXPECT_EQ(dlg.UrlBox()->text(), "https://example.org/api?x=1");
    EXPECT_EQ(dlg.AgentBox()->currentIndex(), 0);
    EXPECT_EQ(dlg.HeaderBox()->toPlainText(), "Host: example.org\nContent-Type: text/plain\n");
    EXPECT_EQ(dlg.ContentBox()->toPlainText(), "hello=world");
    EXPECT_EQ(dlg.FileBox()->text(), "/tmp/keep");
}

TEST_F(SubmitterPaneTest, TheSettingsDialogKeepsItsValuesAndTheProxyCanBeCleared) {
    // Mode 2 stored in the settings must check the third mode button and enable the server box.
    QSettings().setValue("Settings/HTTPSubmitter/ProxyMode", 2);
    QSettings().setValue("Settings/HTTPSubmitter/ProxyServer", "proxy.local");
    CHTTPSubmitterSettingsDlg dialog;
    EXPECT_TRUE(dialog.Mode[2]->isChecked());
    EXPECT_TRUE(dialog.Server->isEnabled());
    EXPECT_EQ(dialog.Server->text(), "proxy.local");
    EXPECT_FALSE(dialog.IgnoreCertErrors->isChecked());  // certificates are checked by default
    dialog.Server->clear();
    dialog.Timeout->setText("12");
    dialog.IgnoreCertErrors->setChecked(true);
    dialog.accept();
    // accept saves the edited values, and LoadOptions reads them back from the settings: the
    // cleared server, the new timeout and the certificate choice.
    const SubmitOptions options = CHttpSubmitterDlg::LoadOptions();
    EXPECT_EQ(options.proxyServer, "");
    EXPECT_EQ(options.timeoutSec, 12);
    EXPECT_TRUE(options.ignoreCertErrors);
    // A click on a mode is saved at once and switches the proxy boxes.
    dialog.Mode[1]->click();
    EXPECT_EQ(CHttpSubmitterDlg::LoadOptions().proxyMode, 1);
    // Mode 1 turns the server box off again.
    EXPECT_FALSE(dialog.Server->isEnabled());
}

}  // namespace
