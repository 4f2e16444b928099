// A rule made from a transaction that lacks what the rule would match on: every rule pane refuses,
// says why, and opens no editor, since the rule would catch every request of the application.
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "AutoResponderDlg.h"
#include "HttpFilterDlg.h"
#include "HttpModifierDlg.h"
#include "TcpRedirectorDlg.h"
#include "rule_editor_test_support.h"

namespace {

using ruletest::WhenEditorOpens;

// The settings fixture of the rule pane tests; each case makes the pane of its own kind.
class RuleFromTransactionTest : public ruletest::RulePaneTest<CHttpFilterDlg> {
protected:
    template <class Dlg>
    static std::unique_ptr<CPaneBase> MakePane(AppSettings& settings) {
        auto pane = std::make_unique<CPaneToolsBase<Dlg>>(settings, [] {});
        if (!pane->Create(nullptr, "Rules", Dlg::kPaneId)) return nullptr;
        pane->show();
        return pane;
    }
};

// A transaction as the grids show one, with its request header and remote end.
void FillCaptured(HttpItem& item) {
    item.Method = "GET";
    item.Host = "a.example";
    item.Path = "/";
    item.AppName = "chrome.exe *64";
    item.IsClient = 1;
    item.IpAddr = "10.1.2.3:443";
    item.Status = "200";
    item.RequestHeader = "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n";
    item.ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
}

TEST_F(RuleFromTransactionTest, EveryRuleKindRefusesATransactionItCannotMatchOn) {
    using Make = std::function<std::unique_ptr<CPaneBase>(AppSettings&)>;
    const struct {
        const char* name;
        Make make;
        std::function<void(HttpItem&)> lacking;
        std::function<size_t(const AppSettings&)> rules;
        std::string said;
    } cases[] = {
        {"filter without request header", MakePane<CHttpFilterDlg>,
         [](HttpItem& i) { i.RequestHeader.clear(); },
         [](const AppSettings& s) { return s.HttpFilters.size(); },
         "request header was not captured"},
        {"modifier without request header", MakePane<CHttpModifierDlg>,
         [](HttpItem& i) { i.RequestHeader.clear(); },
         [](const AppSettings& s) { return s.HttpModifiers.size(); },
         "A modifier rule cannot be made from this transaction: its request header was not "
         "captured, so the rule would modify every request of the application."},
        {"responder without request header", MakePane<CAutoResponderDlg>,
         [](HttpItem& i) { i.RequestHeader.clear(); },
         [](const AppSettings& s) { return s.AutoResponders.size(); },
         "would answer every request"},
        // A connection whose end was never captured: the old code redirected 255.255.255.255.
        {"redirector without remote end", MakePane<CTcpRedirectorDlg>,
         [](HttpItem& i) { i.IpAddr.clear(); },
         [](const AppSettings& s) { return s.TcpRedirectors.size(); }, "was not captured"},
        {"redirector to a host name", MakePane<CTcpRedirectorDlg>,
         [](HttpItem& i) { i.IpAddr = "example.com:80"; },
         [](const AppSettings& s) { return s.TcpRedirectors.size(); },
         "\"example.com:80\" is not an IPv4 address"},
        {"redirector to IPv6", MakePane<CTcpRedirectorDlg>,
         [](HttpItem& i) { i.IpAddr = "[2001:db8::1]:443"; },
         [](const AppSettings& s) { return s.TcpRedirectors.size(); }, "is not an IPv4 address"},
        {"redirector to an octet beyond 255", MakePane<CTcpRedirectorDlg>,
         [](HttpItem& i) { i.IpAddr = "256.1.1.1:80"; },
         [](const AppSettings& s) { return s.TcpRedirectors.size(); }, "is not an IPv4 address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.shown.clear();
        std::unique_ptr<CPaneBase> pane = c.make(m_settings);
        ASSERT_NE(pane, nullptr);
        HttpItem item;
        FillCaptured(item);
        c.lacking(item);
        // The pane runs an editor modally inside ShowItem, so one that opened has done so by the
        // time ShowItem returns.
        bool opened = false;
        QTimer* waiting = WhenEditorOpens<CToolsRuleDialog>(
            [](CToolsRuleDialog* editor) { ruletest::ClickOk(editor); }, &opened);
        pane->ShowItem(&item);
        if (!opened) delete waiting;
        EXPECT_FALSE(opened) << "no editor for a rule that would catch every request";
        EXPECT_EQ(c.rules(m_settings), 0u);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_NE(prompter.shown[0].text.find(c.said), std::string::npos) << prompter.shown[0].text;
    }
}

}  // namespace
