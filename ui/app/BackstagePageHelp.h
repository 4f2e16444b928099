// The "Help" page of the backstage view: the help documents and the contact page on the left,
// the version and the settings export, import and reset on the right.
#pragma once

#include <QWidget>
#include <functional>

class AppSettings;
class QCommandLinkButton;
class QPushButton;

class CBackstagePageHelp final : public QWidget {
    Q_OBJECT
public:
    CBackstagePageHelp(AppSettings& settings, QWidget* parent = nullptr);
    CBackstagePageHelp(const CBackstagePageHelp&) = delete;
    CBackstagePageHelp& operator=(const CBackstagePageHelp&) = delete;

    // Brings the main window's panes back to their default arrangement after a reset.
    void SetResetPanes(std::function<void()> resetPanes) { m_resetPanes = std::move(resetPanes); }

    void OnManual();
    void OnGettingStarted();
    void OnContact();
    void OnExportSettings();
    void OnImportSettings();
    void OnResetSettings();

private:
    QCommandLinkButton* AddTaskButton(int id, const char* title, const char* description);

    AppSettings& m_settings;
    std::function<void()> m_resetPanes;
};

// Web pages of the product, the fallbacks of the help documents.
extern const char* const kManualUrl;
extern const char* const kGettingStartedUrl;
extern const char* const kContactUrl;
