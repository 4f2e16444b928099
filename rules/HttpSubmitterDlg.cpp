/*
 * Drives the HTTP Submitter pane and its settings dialog. InitDialog builds the widgets and
 * restores their saved texts. The agent combo, the content box and the file picker each rewrite
 * the header box, so its User-Agent, Content-Length and Content-Type lines follow the other
 * controls. OnSubmit copies the texts into a SubmitRequest, reads SubmitOptions from the settings
 * group, and runs SendSubmitRequest on a single worker thread. The worker's result comes back
 * queued to the GUI thread in OnSubmitDone, and the settings dialog writes the same QSettings
 * group that LoadOptions reads on every submit.
 */
#include "HttpSubmitterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "HttpHelpers.h"
#include "HttpHelpersHeaders.h"
#include "HttpItem.h"
#include "HttpHelpersContent.h"
#include "HttpHelpersContentType.h"
#include "HttpHelpersText.h"
#include "HeaderTextBox.h"
#include "app/UiSeams.h"

namespace {

// Every option key sits under this group, for example "Settings/HTTPSubmitter/Timeout".
constexpr const char* kProfile = "Settings/HTTPSubmitter";

QString Key(const char* value) { return QString(kProfile) + "/" + value; }

// Both box types read through one overloaded name, so the code below need not care which kind it
// holds.
std::string Text(const QPlainTextEdit* box) { return BoxText(box); }
std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

template <class W>
W* Tag(W* widget, int id) {
    // The number is only stored as a property; the same numbers appear in the save and restore
    // lists below.
    widget->setProperty("controlId", id);
    return widget;
}

}  // namespace

// Presets are looked up by display name, and the empty name maps to an empty value. The program's
// own entry must stay, since InitDialog and OnSubmit fetch it with at(), which throws when it is
// missing.
CHttpSubmitterDlg::CHttpSubmitterDlg(QWidget* parent)
    : CPaneBaseDlg(parent),
      UserAgentPresets{
          {"", ""},
          {"Internet Explorer", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)"},
          {"Google Chrome",
           "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/32.0.1667.0 Safari/537.36"},
          {"Mozilla FireFox",
           "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"},
          {"iPhone",
           "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like "
           "Gecko) Version/5.1 Mobile/9A334 Safari/7534.48.3"},
          {"iPAD",
           "Mozilla/5.0 (iPad; CPU OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
           "Version/5.1 Mobile/9A334 Safari/7534.48.3"},
          {"Android Phone",
           "Mozilla/5.0 (Linux; U; Android 2.2; en-us; Nexus One Build/FRF91) AppleWebKit/533.1 "
           "(KHTML, like Gecko) Version/4.0 Mobile Safari/533.1"},
          {"Android Tablet",
           "Mozilla/5.0 (Linux; U; Android 2.2; en-us; Nexus One Build/FRF91) AppleWebKit/533.1 "
           "(KHTML, like Gecko) Version/4.0 Safari/533.1"},
          {"Windows Phone",
           "Mozilla/5.0 (compatible; MSIE 10.0; Windows Phone 8.0; Trident/6.0; IEMobile/10.0; "
           "ARM; Touch; NOKIA; Lumia 920)"},
          {"GoogleBot", "Googlebot/2.1 (+http://www.google.com/bot.html)"},
          {"Tracewell", "Tracewell v7.2"},
      } {}

CHttpSubmitterDlg::~CHttpSubmitterDlg() { StopWorker(); }

// Raising the flag makes a running request fail at its next progress callback, so join returns
// soon; before the first submit, m_cancel is null and no thread exists.
void CHttpSubmitterDlg::StopWorker() {
    if (m_cancel) *m_cancel = true;
    if (m_worker.joinable()) m_worker.join();
}

// The widgets are built here, not in the constructor, so ShowItem checks m_submit to learn whether
// this has run.
void CHttpSubmitterDlg::InitDialog() {
    m_submit = Tag(new QPushButton("Submit", this), 1030);
    m_options = Tag(new QPushButton("Options...", this), 1022);
    m_method = Tag(new QComboBox(this), 2001);
    m_method->setEditable(true);
    m_method->addItems({"GET", "POST", "PUT", "DELETE", "HEAD"});
    m_url = Tag(new QLineEdit("http://", this), 2003);
    m_agent = Tag(new QComboBox(this), 2004);
    for (const auto& [name, value] : UserAgentPresets) m_agent->addItem(QString::fromUtf8(name));
    m_headers = Tag(new QPlainTextEdit(this), 2006);
    // The header box starts with the program's own User-Agent, the same value OnSubmit falls back
    // to.
    m_headers->setPlainText(
        ToBox("User-Agent: " + UserAgentPresets.at("Tracewell") + "\r\n"));
    m_content = Tag(new QPlainTextEdit(this), 2007);
    m_file = Tag(new QLineEdit(this), 2011);
    m_browse = Tag(new QPushButton("...", this), 1025);
    m_result = new QLabel(this);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_submit, 0, 0);
    grid->addWidget(m_method, 0, 1);
    grid->addWidget(m_url, 0, 2, 1, 2);
    grid->addWidget(m_options, 1, 0);
    grid->addWidget(Tag(new QLabel("User-Agent:", this), 1042), 1, 1);
    grid->addWidget(m_agent, 1, 2, 1, 2);
    grid->addWidget(m_headers, 2, 0, 1, 4);
    grid->addWidget(Tag(new QLabel("Request content / POST parameters:", this), 1045), 3, 0, 1, 4);
    grid->addWidget(m_content, 4, 0, 1, 4);
    grid->addWidget(Tag(new QLabel("Send File:", this), 1046), 5, 0);
    grid->addWidget(m_file, 5, 1, 1, 2);
    grid->addWidget(m_browse, 5, 3);
    grid->addWidget(m_result, 6, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);

    for (int id : {2001, 2003, 2004, 2006, 2007, 2011}) RestoreControlText(id);

    connect(m_submit, &QPushButton::clicked, this, &CHttpSubmitterDlg::OnSubmit);
    connect(m_options, &QPushButton::clicked, this, &CHttpSubmitterDlg::OnOptions);
    connect(m_agent, &QComboBox::currentIndexChanged, this, &CHttpSubmitterDlg::OnUserAgentChanged);
    connect(m_content, &QPlainTextEdit::textChanged, this, &CHttpSubmitterDlg::OnContentChanged);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const std::string path = Files().ChooseOpenFile(this, "", "All Files (*)", "");
        if (!path.empty()) SetSendFile(QString::fromStdString(path));
    });
    RecreateBackground();
    ApplyColors();
}

void CHttpSubmitterDlg::ApplyColors() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background());
    setPalette(pal);
    setAutoFillBackground(true);
}

// Fills the pane from a captured transaction. The request line is dropped, so "GET /a
// HTTP/1.1\r\nHost: x\r\n" leaves "Host: x\r\n", and a header with no line break is kept whole.
// The signal blockers stop the agent and content handlers from rewriting the header box, so the
// item's own lines, Content-Length included, stay as captured.
void CHttpSubmitterDlg::ShowItem(HttpItem* item) {
    if (!item || !m_submit) return;
    m_method->setCurrentText(QString::fromStdString(item->Method));
    m_url->setText(QString::fromStdString(item->Url));
    const QSignalBlocker blockAgent(m_agent);
    m_agent->setCurrentIndex(0);
    const std::size_t lineEnd = item->RequestHeader.find('\n');
    const std::string headers =
        lineEnd == std::string::npos ? item->RequestHeader.str() : item->RequestHeader.substr(lineEnd + 1);
    const QSignalBlocker blockContent(m_content);
    m_content->setPlainText(QString::fromUtf8(ContentToText(item->RequestContent)));
    m_headers->setPlainText(ToBox(headers));
}

// Example: with "Host: a\r\nUser-Agent: old\r\n" in the box, picking a preset gives "User-Agent:
// <preset value>\r\nHost: a\r\n". Lines are matched case-insensitively at their start, and the
// empty preset leaves "User-Agent: ", a line that SendSubmitRequest skips.
void CHttpSubmitterDlg::OnUserAgentChanged() {
    const auto preset = UserAgentPresets.find(m_agent->currentText().toStdString());
    const std::string value = preset == UserAgentPresets.end() ? "" : preset->second;
    std::string header = ToCrLf(Text(m_headers));
    std::string kept;
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find("\r\n", start);
        // A last line without CR LF runs to the end of the text and is kept whole.
        end = end == std::string::npos ? header.size() : end + 2;
        const std::string line = header.substr(start, end - start);
        if (LowerCase(line).rfind("user-agent:", 0) != 0) kept += line;
        start = end;
    }
    m_headers->setPlainText(ToBox("User-Agent: " + value + "\r\n" + kept));
}

void CHttpSubmitterDlg::OnContentChanged() {
    // Example: 5 bytes of text and a 100-byte file give Content-Length: 105, while a path that
    // does not exist adds 0.
    std::size_t length = Text(m_content).size();
    // The header counts every byte that will be sent: the text and the file after it.
    if (!m_file->text().isEmpty()) length += static_cast<std::size_t>(QFileInfo(m_file->text()).size());
    std::string header = RemoveHeader(ToCrLf(Text(m_headers)), "Content-Length");
    header = AppendHeaderNumber(header, "Content-Length", static_cast<int>(length));
    m_headers->setPlainText(ToBox(header));
}

// Content-Type comes from the file's extension; OnContentChanged then recounts the length, since
// the file's bytes join the body.
void CHttpSubmitterDlg::SetSendFile(const QString& path) {
    m_file->setText(path);
    const std::string header =
        ReplaceHeader(ToCrLf(Text(m_headers)), "Content-Type",
                      MimeTypeFromExtension(QFileInfo(path).suffix().toStdString()));
    m_headers->setPlainText(ToBox(header));
    OnContentChanged();
}

// Static, so the settings dialog can load the same values; the defaults match those in
// SubmitOptions, and the stored 0/1 integers become booleans.
SubmitOptions CHttpSubmitterDlg::LoadOptions() {
    QSettings profile;
    SubmitOptions options;
    options.proxyMode = profile.value(Key("ProxyMode"), 0).toInt();
    options.proxyServer = profile.value(Key("ProxyServer"), "").toString().toStdString();
    options.proxyPort = profile.value(Key("ProxyPort"), 80).toInt();
    options.timeoutSec = profile.value(Key("Timeout"), 30).toInt();
    options.followRedirects = profile.value(Key("Redirect"), 0).toInt() != 0;
    options.cookies = profile.value(Key("Cookies"), 0).toInt() != 0;
    options.autoAuth = profile.value(Key("Auth"), 0).toInt() != 0;
    options.ignoreCertErrors = profile.value(Key("IgnoreCertErrors"), 0).toInt() != 0;
    return options;
}

void CHttpSubmitterDlg::OnSubmit() {
    if (m_worker.joinable()) return;  // one request at a time; the button is off meanwhile
    for (int id : {2001, 2003, 2004, 2006, 2007, 2011}) SaveControlText(id);
    SubmitRequest request;
    request.method = m_method->currentText().toStdString();
    request.url = Text(m_url);
    // Sent when the header box holds no User-Agent line: the chosen preset's, or with the empty
    // preset chosen the program's own, which the header box starts with.
    const auto preset = UserAgentPresets.find(m_agent->currentText().toStdString());
    request.agent = preset == UserAgentPresets.end() || preset->second.empty()
                        ? UserAgentPresets.at("Tracewell")
                        : preset->second;
    request.headers = ToCrLf(Text(m_headers));
    request.content = Text(m_content);
    request.filePath = Text(m_file);
    // Read fresh on each submit, so a change made in the settings dialog applies to the next
    // request.
    const SubmitOptions options = LoadOptions();
    m_submit->setEnabled(false);
    m_result->setText("Sending...");
    // Each request gets a new flag; the worker holds its own shared copy, so the flag stays alive
    // after m_cancel is replaced.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // request and options are captured by value, so the worker never touches a widget.
    m_worker = std::thread([this, request, options, cancel = m_cancel] {
        const SubmitResult result = SendSubmitRequest(request, options, cancel.get());
        // Queued: runs on the GUI thread, and never after the destructor's join returned.
        QMetaObject::invokeMethod(this, [this, result] { OnSubmitDone(result); },
                                  Qt::QueuedConnection);
    });
}

void CHttpSubmitterDlg::OnSubmitDone(const SubmitResult& result) {
    // The worker posts this call as its last step, so join returns almost at once and leaves
    // m_worker empty for the next submit.
    if (m_worker.joinable()) m_worker.join();
    m_submit->setEnabled(true);
    // Error texts with a line break fit on one line in the label, while the dialog below shows the
    // full text.
    m_result->setText(result.ok ? QString("Status: %1").arg(result.status)
                                : QString::fromStdString(result.error).replace('\n', ' '));
    if (!result.ok && !result.error.empty())
        Prompter().ShowDialog(false, kIconError, result.error, this);
    // Emitted after the widgets are updated, for success and failure alike.
    emit SubmitDone(result.ok, result.status, QString::fromStdString(result.error));
}

void CHttpSubmitterDlg::OnOptions() {
    CHTTPSubmitterSettingsDlg dialog(this);
    dialog.exec();
}

// Clicking a mode radio saves every field at once and only then updates the proxy controls, which
// read the stored mode; in the reverse order they would follow the old mode.
CHTTPSubmitterSettingsDlg::CHTTPSubmitterSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("HTTP Submitter Settings");
    auto* layout = new QGridLayout(this);
    const char* modes[] = {"Use the System Proxy Settings", "Direct connection",
                           "Use Proxy Server"};
    for (int i = 0; i < 3; ++i) {
        Mode[i] = Tag(new QRadioButton(modes[i], this), 1076 + i);
        layout->addWidget(Mode[i], i, 0, 1, 2);
        connect(Mode[i], &QRadioButton::clicked, this, [this] {
            Save();
            UpdateProxyControls();
        });
    }
    m_serverLabel = new QLabel("Server:", this);
    Server = Tag(new QLineEdit(this), 1079);
    m_portLabel = new QLabel("Port:", this);
    Port = Tag(new QLineEdit(this), 1080);
    Timeout = Tag(new QLineEdit(this), 1081);
    Redirect = Tag(new QCheckBox("Follow Redirects", this), 1029);
    Auth = Tag(new QCheckBox("Auto-Authenticate", this), 1032);
    IgnoreCertErrors = new QCheckBox("Ignore Certificate Errors", this);
    layout->addWidget(m_serverLabel, 3, 0);
    layout->addWidget(Server, 3, 1);
    layout->addWidget(m_portLabel, 4, 0);
    layout->addWidget(Port, 4, 1);
    layout->addWidget(new QLabel("Timeout (sec):", this), 5, 0);
    layout->addWidget(Timeout, 5, 1);
    layout->addWidget(Redirect, 6, 0, 1, 2);
    layout->addWidget(Auth, 7, 0, 1, 2);
    layout->addWidget(IgnoreCertErrors, 8, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 9, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHTTPSubmitterSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Load();
    UpdateProxyControls();
}

// A stored mode outside 0 to 2 leaves all three radios unchecked.
void CHTTPSubmitterSettingsDlg::Load() {
    const SubmitOptions options = CHttpSubmitterDlg::LoadOptions();
    for (int i = 0; i < 3; ++i) Mode[i]->setChecked(i == options.proxyMode);
    Server->setText(QString::fromStdString(options.proxyServer));
    Port->setText(QString::number(options.proxyPort));
    Timeout->setText(QString::number(options.timeoutSec));
    Redirect->setChecked(options.followRedirects);
    Auth->setChecked(options.autoAuth);
    IgnoreCertErrors->setChecked(options.ignoreCertErrors);
}

// With no radio checked, the stored ProxyMode is left as it was. Boxes that do not hold a number
// save 0, as toInt gives, and a Timeout of 0 becomes 30 seconds when the request is sent.
void CHTTPSubmitterSettingsDlg::Save() {
    QSettings profile;
    for (int i = 0; i < 3; ++i)
        if (Mode[i]->isChecked()) profile.setValue(Key("ProxyMode"), i);
    // An emptied box clears the proxy: the user must be able to take a proxy back.
    profile.setValue(Key("ProxyServer"), Server->text().trimmed());
    profile.setValue(Key("ProxyPort"), Port->text().trimmed().toInt());
    profile.setValue(Key("Timeout"), Timeout->text().trimmed().toInt());
    profile.setValue(Key("Redirect"), Redirect->isChecked() ? 1 : 0);
    profile.setValue(Key("Auth"), Auth->isChecked() ? 1 : 0);
    profile.setValue(Key("IgnoreCertErrors"), IgnoreCertErrors->isChecked() ? 1 : 0);
}

// Reads the stored mode, not the radios, so it must run after Save.
void CHTTPSubmitterSettingsDlg::UpdateProxyControls() {
    const bool proxy = QSettings().value(Key("ProxyMode"), 0).toInt() == 2;
    for (QWidget* w : {static_cast<QWidget*>(m_serverLabel), static_cast<QWidget*>(Server),
                       static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(Port)})
        w->setEnabled(proxy);
}

// OK saves before closing; Cancel saves nothing more, though a mode click has already saved every
// field.
void CHTTPSubmitterSettingsDlg::accept() {
    Save();
    QDialog::accept();
}
