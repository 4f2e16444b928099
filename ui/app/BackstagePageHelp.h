// The "Help" page of the backstage view: the help documents and the contact page on the left,
// the version and the settings export, import and reset on the right.
#pragma once

#include <QWidget>
#include <functional>

class AppSettings;
class QCommandLinkButton;
class QLabel;
class QPushButton;

class CBackstagePageHelp final : public QWidget {
    Q_OBJECT
public:
    CBackstagePageHelp(AppSettings& settings, QWidget* parent = nullptr);
    CBackstagePageHelp(const CBackstagePageHelp&) = delete;
    CBackstagePageHelp& operator=(const CBackstagePageHelp&) = delete;

    // Brings the main window's panes back to their default arrangement after a reset.
    void SetResetPanes(std::function<void()> resetPanes) { m_resetPanes = std::move(resetPanes); }
    // Tells the main window that an import or a reset replaced the settings document.
    void SetSettingsReplaced(std::function<void()> replaced) {
        m_settingsReplaced = std::move(replaced);
    }

    // The look of the page's buttons for the main window's theme style: 12 (the white theme) shows
    // them flat, as the rest of that theme's backstage; any other style raised.
    void SetButtonTheme(int theme);
    int ButtonTheme() const { return m_buttonTheme; }

    void OnManual();
    void OnGettingStarted();
    void OnContact();
    void OnExportSettings();
    void OnImportSettings();
    void OnResetSettings();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The picture in a colour that reads on the theme's page.
    void ApplyHeadingColour();
    QCommandLinkButton* AddTaskButton(int id, const char* title, const char* description);

    AppSettings& m_settings;
    std::function<void()> m_resetPanes;
    std::function<void()> m_settingsReplaced;
    int m_buttonTheme = 12;
    QLabel* m_picture = nullptr;
};

// Web pages of the product, the fallbacks of the help documents.
extern const char* const kManualUrl;
extern const char* const kGettingStartedUrl;
extern const char* const kContactUrl;
