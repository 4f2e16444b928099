#include "TracewellProApp.h"

#include <QCoreApplication>
#include <QSettings>

#include "AppSettings.h"
#include "EngineCommand.h"
#include "QVNSharedMem.h"
#include "SettingsSender.h"
#include "app/AboutDlg.h"
#include "app/ProductInfo.h"
#include "app/StringTable.h"
#include "app/UiSeams.h"

CTracewellProApp::CTracewellProApp(AppSettings& settings, MainWindowFactory makeMainWindow)
    : m_settings(settings), m_makeMainWindow(std::move(makeMainWindow)) {}

CTracewellProApp::~CTracewellProApp() = default;

bool CTracewellProApp::InitInstance() {
    // The application name captions the system message boxes and names the profile.
    QCoreApplication::setApplicationName(QString::fromUtf8(LoadStringText(57344).c_str()));

    QVNSharedMemWriter* data = GetDataWriter();
    if (data && data->IsReaderAttached()) {
        Prompter().ShowSystemBox("Tracewell UI or API has been already started.", kIconError,
                                 false);
        return false;
    }

    m_settings.LoadFromTrustedFile(m_settings.GetFilePath());
    // With no engine to keep settings.xml, the rules the user makes meanwhile are kept there by
    // this program, so that they survive a restart of either program.
    SetSettingsFolderForUntakenDocuments(GetSettingsFolder());

    QCoreApplication::setOrganizationName("Quorvane");
    UpdateProfileVersion();

    if (m_makeMainWindow) m_mainWindow = m_makeMainWindow(m_settings);
    if (!m_mainWindow) return false;
    m_mainWindow->show();

    EngineCommand loggerOff;
    loggerOff.Command = EngineCommand::kLogger;
    loggerOff.IntVal = 0;
    loggerOff.StrVal = "";
    loggerOff.Send();
    return true;
}

void CTracewellProApp::UpdateProfileVersion() {
    QSettings profile;
    const std::string title = GetProductTitle();
    const QString stored = profile.value("AppVer", "1.0.0.1").toString();
    // Byte for byte: a version that differs only in letter case is another version.
    if (stored.toUtf8().toStdString() == title) return;
    // Layouts and settings of another version may not fit this one.
    for (const char* group : {"DockingPaneLayouts", "Layout", "Settings"}) profile.remove(group);
    m_settings.ApplyDefaults();
    m_settings.Send();
    profile.setValue("AppVer", QString::fromUtf8(title.c_str()));
    profile.sync();
}

int CTracewellProApp::ExitInstance(int exitCode) {
    m_mainWindow.reset();
    return exitCode;
}

void CTracewellProApp::OnAppAbout() {
    CAboutDlg about(m_mainWindow.get());
    about.exec();
}
