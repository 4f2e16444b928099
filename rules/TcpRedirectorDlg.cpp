#include "TcpRedirectorDlg.h"

#include "HttpItem.h"
#include "RulesMatching.h"
#include "TcpRedirectorRuleDlg.h"
#include "pane/RulePatterns.h"

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;  // 127.0.0.1
constexpr int32_t kLocalPort = 8080;

}  // namespace

void CTcpRedirectorDlg::AddRule() {
    CTcpRedirectorRuleDlg editor(1, window());
    RunAddEditor(editor);
}

void CTcpRedirectorDlg::EditRule(int index) { RunEditEditor<CTcpRedirectorRuleDlg>(index); }

void CTcpRedirectorDlg::CreateRuleFromItem(HttpItem* item) {
    if (!item) return;
    const RemoteEnd end = ParseRemoteEnd(item->IpAddr);
    // A rule without the address it redirects would have to be guessed: an unreadable address
    // once became 255.255.255.255, a rule that redirects nothing the user meant.
    if (end.Address == 0) {
        ShowMessage(
            false, kIconInformation,
            "A TCP/IP Redirector rule cannot be made from this transaction: its remote "
            "address" +
                (item->IpAddr.empty() ? std::string(" was not captured")
                                      : " \"" + item->IpAddr + "\" is not an IPv4 address") +
                ".",
            this);
        return;
    }
    CTcpRedirectorRuleDlg editor(1, window());
    editor.Name = DefaultRuleName();
    editor.App = AppNameWithoutBitness(item->AppName);
    editor.FromAddress = end.Address;
    // A remote end without a readable port leaves the field at 0, which the editor asks to fill.
    editor.FromPort = end.Port;
    editor.ToAddress = kLocalHost;
    editor.ToPort = kLocalPort;
    RunAddEditor(editor);
}
