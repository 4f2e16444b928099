// Building the main frame: members, ribbon, message bar, status bar, and the reader.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "AppSettings.h"
#include "CaptureStore.h"
#include "FrameCapture.h"
#include "FrameCommands.h"
#include "FrameIds.h"
#include "MainFrame.h"
#include "app/StringTable.h"
#include "kit/elidedlabel.h"
#include "kit/messagebar.h"
#include "kit/ribbonbackstage.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "kit/ribbonicons.h"
#include "kit/theme.h"

namespace {

constexpr const char* kSslMessage =
    "<b>Enable SSL Support:</b>&nbsp;&nbsp;&nbsp;Click on 'Decrypt SSL' to allow Tracewell to "
    "decrypt HTTPs traffic for you. ";

// The counters change several times a second while traffic comes in. A widget whose size may
// change tells its layout of every new text, and the status bar's layout then lays the whole
// window out again. A pane on show keeps the largest size it has needed, fixed, so that a text
// no wider than the ones before reaches no layout; a hidden pane gives its room back.
void KeepStatusPaneSize(QWidget* pane, bool shown) {
    if (!shown) {
        pane->hide();
        pane->setMinimumSize(0, 0);
        pane->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    if (pane->isHidden()) {
        pane->show();
        return;  // laid out with the next layout; its height is known from then on
    }
    const bool fixed = pane->minimumSize() == pane->maximumSize();
    // Before its first layout a pane has no height of the bar's yet.
    if (!fixed && !pane->isVisible()) return;
    const int width = std::max(pane->sizeHint().width(), fixed ? pane->maximumWidth() : 0);
    const int height = fixed ? pane->maximumHeight() : pane->height();
    if (!fixed || width != pane->maximumWidth()) pane->setFixedSize(width, height);
}

}  // namespace

CMainFrame::CMainFrame(AppSettings& settings, FrameViews views, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_views(std::move(views)) {
    setObjectName("CMainFrame");
    m_commands = new CommandRegistry(this);
    m_capture = new FrameCapture(
        m_settings,
        [this](int id, const std::string& text) {
            // Every change of the settings (rule panes, import, reset) refreshes the status bar,
            // whose indicators follow the rules; the grids' colours follow them there too.
            if (id == 0) RefreshHighlighting();
            SetStatusText(id, text);
        },
        [this] { return m_mainTabs ? m_mainTabs->currentIndex() : 0; }, this);
    m_capture->SetPanes([this](bool visibleOnly) { return SelectionPanes(visibleOnly); });
    m_capture->SetRecordPump([this] {
        if (!m_shutDown) PumpThreadQueue();
    });
    // Queued: the store says so from inside a clear or a slice, not a place to take records in.
    connect(m_capture, &FrameCapture::AdoptionOver, this, &CMainFrame::FollowLiveRecordHold,
            Qt::QueuedConnection);
}

CaptureStore& CMainFrame::Store() const { return m_capture->Store(); }

CMainFrame::~CMainFrame() {
    Shutdown();
    // QWidget's destructor deletes the children after this frame's own part is gone: a dock pane
    // hidden then, or a tab taken away, must not call a slot of what is left of the frame.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

bool CMainFrame::Create() {
    if (m_created) return true;
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!CreateStatusBar()) return false;
    setDockNestingEnabled(true);
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AnimatedDocks);
    CreateTrayIcon();
    LoadCommandImages();
    if (!CreateRibbon()) return false;

    QSettings profile;
    ToolTipCount = profile.value("Settings/App/ToolTipCount", 0).toInt();
    if (m_settings.DecryptSsl == 0 && ToolTipCount < 3 && !CreateSslMessageBar()) return false;
    // Rules that were not applied, or will not be kept, are said where the user looks, not only
    // on a standard error nobody reads; those said before the window was made come first.
    for (const std::string& problem : ReportedSettingsProblems())
        ShowSettingsProblem(QString::fromUtf8(problem.c_str()));
    SetSettingsProblemListener([frame = QPointer<CMainFrame>(this)](const std::string& problem) {
        QMetaObject::invokeMethod(
            qApp,
            [frame, text = QString::fromUtf8(problem.c_str())] {
                if (frame) frame->ShowSettingsProblem(text);
            },
            Qt::QueuedConnection);
    });

    if (!CreateMainTabs() || !CreateDockingPanes()) return false;
    CreateCommandHandlers();
    ApplyTheme(profile.value("Layout/Theme/CurrentTheme", FrameId::CmdThemeWhite).toInt());
    StartReader();
    if (ToolTipCount < 3) {
        ShowStartupBalloon();
        profile.setValue("Settings/App/ToolTipCount", ToolTipCount + 1);
    }
    RestoreWindowPlacement();
    setWindowTitle(QString::fromUtf8(LoadStringText(128).c_str()));
    setWindowIcon(ProgramIcon());
    m_created = true;
    return true;
}

void CMainFrame::LoadCommandImages() {
    for (const FrameCommand& c : FrameCommandTable()) {
        const int size = IsLargeCommand(c.id) ? 32 : 16;
        // Commands without an image (the Sort By entries among them, whose check mark then
        // shows the order in use) get none.
        QIcon icon;
        const char* name = CommandIconName(c.id == FrameId::CmdStartPause ? 32834 : c.id);
        if (const ThemeLook* look = FindThemeLook(c.id))
            icon = MakeSwatchIcon(look->window, look->accent, size);
        else if (name)  // while capturing, Start/Pause shows the Pause image
            icon = ThemeIcon(QString::fromLatin1(name));
        QAction* action =
            m_commands->Add(c.id, QString::fromUtf8(c.caption), QString::fromUtf8(c.tooltip), icon);
        if (*c.shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(c.shortcut)));
    }
    ShowCapturePausedState();
}

bool CMainFrame::CreateRibbon() {
    setMenuBar(nullptr);
    m_topBars = new QWidget(this);
    m_topBars->setObjectName("TopBars");
    auto* column = new QVBoxLayout(m_topBars);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_ribbon = new RibbonBar(m_commands, m_topBars);
    m_ribbon->SetSystemButton(FrameId::CmdSystemButton, "File");
    for (const RibbonTab& tab : FrameRibbonTabs()) m_ribbon->AddTab(tab);
    // The Sort By drop-down lists its entries under the captions of their column groups.
    if (QToolButton* sortBy = m_ribbon->Button(32930); sortBy && sortBy->menu()) {
        for (const SortBySection& section : SortByMenu()) {
            QAction* first = m_commands->Action(section.entries.front().id);
            if (*section.caption)
                sortBy->menu()->insertSection(first, QString::fromUtf8(section.caption));
            else
                sortBy->menu()->insertSeparator(first);
            for (const SortByEntry& entry : section.entries)
                m_commands->Action(entry.id)->setCheckable(entry.code >= 0);
        }
    }
    m_ribbon->AddTabRowButton(FrameId::CmdAbout);
    m_ribbon->AddQuickAccess(32785);
    m_ribbon->AddQuickAccess(32783);
    column->addWidget(m_ribbon);
    setMenuWidget(m_topBars);
    StartPauseButton = m_ribbon->Button(FrameId::CmdStartPause);

    m_backstage = new RibbonBackstage(m_commands, this);
    for (int id : {32838, 32839, 32869, 32929}) m_backstage->AddCommand(id);
    // The page is made when first shown, under whatever theme is on by then.
    m_backstage->AddPage(
        FrameId::PageHelp, "Help",
        [this](QWidget* parent) -> QWidget* {
            QWidget* page = m_views.helpPage ? m_views.helpPage(parent) : nullptr;
            ApplyHelpPageTheme(page);
            return page;
        },
        true, ThemeIcon(QStringLiteral("help-browser")));
    m_backstage->AddCommand(FrameId::CmdExit);
    connect(m_ribbon, &RibbonBar::SystemButtonClicked, m_backstage, [this] {
        if (m_backstage->IsOpen())
            m_backstage->Close();
        else
            m_backstage->Open();
    });

    // Every command's shortcut works wherever the focus is in the window.
    for (QAction* action : m_commands->Actions()) addAction(action);

    for (int id : {FrameId::CmdThemeWhite, FrameId::CmdThemeBlue, FrameId::CmdThemeSilver,
                   FrameId::CmdThemeBlack}) {
        m_commands->Action(id)->setCheckable(true);
        m_commands->Attach(id, [this, id] { ApplyTheme(id); });
    }
    m_commands->Attach(FrameId::CmdResetPanes, [this] { ResetPanes(); });
    m_commands->Attach(FrameId::CmdExit, [this] { close(); });
    m_commands->Attach(FrameId::CmdSaveSession, [this] { OnSaveSession(); });
    m_commands->Attach(FrameId::CmdRestoreSession, [this] { OnRestoreSession(); });
    m_commands->Attach(FrameId::CmdImportLogs, [this] { OnImportLogs(); });
    return true;
}

bool CMainFrame::CreateSslMessageBar() {
    m_messageBar = new MessageBar(m_topBars);
    m_messageBar->setObjectName("SslMessageBar");
    m_messageBar->SetMessage(QString::fromUtf8(kSslMessage));
    m_messageBar->AddButton(m_commands->Action(FrameId::CmdDecryptSsl), "Decrypt SSL...");
    static_cast<QVBoxLayout*>(m_topBars->layout())->addWidget(m_messageBar);
    return true;
}

void CMainFrame::ShowBodyStorageProblem(const QString& message) {
    if (message.isEmpty() && !m_bodyMessageBar) return;
    if (!m_bodyMessageBar && m_topBars) {
        m_bodyMessageBar = new MessageBar(m_topBars);
        m_bodyMessageBar->setObjectName("BodyStorageMessageBar");
        static_cast<QVBoxLayout*>(m_topBars->layout())->addWidget(m_bodyMessageBar);
    }
    if (!m_bodyMessageBar) return;
    m_bodyMessageBar->SetMessage(message.toHtmlEscaped());
    m_bodyMessageBar->setVisible(!message.isEmpty());
    m_topBars->updateGeometry();
}

void CMainFrame::ShowSettingsProblem(const QString& message) {
    if (message.isEmpty() || m_settingsProblems.contains(message) || !m_topBars) return;
    m_settingsProblems << message;
    if (!m_settingsMessageBar) {
        m_settingsMessageBar = new MessageBar(m_topBars);
        m_settingsMessageBar->setObjectName("SettingsMessageBar");
        static_cast<QVBoxLayout*>(m_topBars->layout())->addWidget(m_settingsMessageBar);
    }
    QStringList lines;
    for (const QString& problem : m_settingsProblems) {
        QString line = problem;
        if (!line.isEmpty()) line[0] = line[0].toUpper();
        lines << line.toHtmlEscaped();
    }
    m_settingsMessageBar->SetMessage("<b>Settings:</b> " + lines.join("<br>"));
    m_settingsMessageBar->show();
    m_topBars->updateGeometry();
}

bool CMainFrame::CreateStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    // The selected URL can be thousands of characters long: it is cut to the room it has.
    auto* text = new ElidedLabel("Ready", bar);
    text->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(text, 1);
    m_statusPanes[0] = text;
    m_engineStatus = new QLabel(kWaitingForEngine, bar);
    m_engineStatus->setObjectName("EngineStatus");
    m_engineStatus->setContentsMargins(4, 0, 4, 0);
    bar->addPermanentWidget(m_engineStatus);
    m_engineStatus->hide();
    // A paused capture drops live traffic: the button's caption alone is easy to miss.
    m_pausedStatus = new QLabel("Paused", bar);
    m_pausedStatus->setObjectName("PausedStatus");
    m_pausedStatus->setContentsMargins(4, 0, 4, 0);
    bar->addPermanentWidget(m_pausedStatus);
    m_pausedStatus->setVisible(Store().CapturePaused != 0);
    // Button panes send their own id as a command: they open the tool behind the counter.
    for (int id :
         {FrameId::StatusFiltered, FrameId::StatusAutoResponder, FrameId::StatusHttpModifier,
          FrameId::StatusTcpRedirector, FrameId::StatusBookmarks}) {
        auto* button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setContentsMargins(4, 0, 4, 0);
        connect(button, &QToolButton::clicked, this, [this, id] {
            if (QAction* a = m_commands->Action(id); a && a->isEnabled()) a->trigger();
        });
        bar->addPermanentWidget(button);
        button->hide();
        m_statusPanes[id] = button;
    }
    for (int id : {FrameId::StatusRequests, FrameId::StatusKb, FrameId::StatusSeconds}) {
        auto* label = new QLabel(bar);
        label->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(label);
        label->hide();
        m_statusPanes[id] = label;
    }
    setStatusBar(bar);
    return true;
}

QWidget* CMainFrame::StatusPane(int id) const {
    auto it = m_statusPanes.find(id);
    return it == m_statusPanes.end() ? nullptr : it->second;
}

void CMainFrame::SetStatusText(int id, const std::string& text) {
    QWidget* pane = StatusPane(id);
    if (!pane) return;
    const QString t = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    if (auto* label = qobject_cast<QLabel*>(pane))
        label->setText(t);
    else if (auto* button = qobject_cast<QToolButton*>(pane))
        button->setText(t);
    if (id != 0) KeepStatusPaneSize(pane, !t.isEmpty());
}

int CMainFrame::FindRibbonTab(int stringId) const {
    return m_ribbon ? m_ribbon->FindTab(stringId) : -1;
}

void CMainFrame::StartReader() {
    // Live bodies go to files the system can page out, in a folder of the user's own; where
    // none can be made they stay in memory as before.
    const QString bodies =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/bodies";
    if (QDir().mkpath(bodies) &&
        QFile::setPermissions(
            bodies, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        PacketBlocks::RemoveLeftovers(bodies.toStdString());
        Store().SetBodyFolder(bodies.toStdString());
    }
    connect(m_capture, &FrameCapture::BodyStorageProblem, this,
            &CMainFrame::ShowBodyStorageProblem);
    // The reader threads hand records to a hidden window of this thread; its queue wakes the Qt
    // loop, which drains it.
    const int fd = TwGetThreadQueueWakeFd();
    if (fd >= 0) {
        m_queueNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_queueNotifier, &QSocketNotifier::activated, this, [this] { PumpThreadQueue(); });
    }
    reader.Start(this);
    // A record may already be waiting from before the notifier existed.
    PumpThreadQueue();
    ShowEngineStatus();
    // Users start the engine and this program in either order, and restart the engine while
    // the window stays open.
    m_engineProbe = new QTimer(this);
    m_engineProbe->setInterval(1000);
    connect(m_engineProbe, &QTimer::timeout, this, &CMainFrame::PollEngine);
    m_engineProbe->start();
}

void CMainFrame::PollEngine() {
    // While a session is replaced the reader's records wait, and a new engine run waits with them.
    if (m_shutDown || LiveRecordsHeld()) return;
    // Records the leaving engine handed over are delivered before the reader lets go, and those
    // of a new run only after the store knows it is a new run. Records still waiting after the
    // pump's time mean that an engine is sending: there is nothing to follow yet.
    if (PumpThreadQueue()) return;
    switch (reader.Poll()) {
        case HttpReader::Change::Attached:
            Store().BeginEngineRun();
            break;
        case HttpReader::Change::Detached:
        case HttpReader::Change::None:
            break;
    }
    ShowEngineStatus();
}

void CMainFrame::ShowEngineStatus() {
    ShowEmptyGridTexts();
    if (reader.IsAttached()) {
        m_engineStatus->hide();
        return;
    }
    // An engine of another user is there, but its objects are not this user's to open: waiting
    // for it would be waiting forever.
    std::string why;
    if (QVNSharedMemReader::Probe("data", &why) == QVNSharedMemReader::Availability::OtherUser) {
        m_engineStatus->setText(kEngineOfAnotherUser);
        m_engineStatus->setToolTip(QString::fromUtf8(why.c_str()));
    } else {
        m_engineStatus->setText(kWaitingForEngine);
        m_engineStatus->setToolTip(QString());
    }
    m_engineStatus->show();
}

bool CMainFrame::PumpThreadQueue() {
    if (LiveRecordsHeld()) return false;
    return HttpReader::PumpQueue(HttpReader::kPumpBudgetNs);
}
