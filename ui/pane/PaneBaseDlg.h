// The base of every dialog hosted in a docking pane (chart panes, rule panes, HTTP Submitter):
// the theme fields the main frame sets, the background that follows them, and keeping control
// texts in the profile.
//
// Making a new dialog pane: derive from CPaneBaseDlg, give every control you save or restore a
// "controlId" property, build the controls in InitDialog (run once, when the pane's window is
// created), restyle them in ApplyColors, return your profile section from GetRegistryKey
// ("Settings/<PaneName>"), and host the dialog in CPaneToolsBase<YourDlg> (PaneToolsBase.h).
// Enter and Escape do nothing inside a pane: it is a plain widget, never closed by the keyboard.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

struct HttpItem;

class CPaneBaseDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWhiteTheme = 12;

    explicit CPaneBaseDlg(QWidget* parent = nullptr);

    // Builds the controls; the host calls it once, when it creates the pane's window.
    virtual void InitDialog() {}
    virtual void ShowItem(HttpItem* item) { (void)item; }
    virtual void ShowItems(const std::vector<HttpItem*>& items) { (void)items; }
    // The pane's profile section, "Settings/" followed by the pane's name.
    virtual QString GetRegistryKey() const = 0;
    // Restyles the controls from ThemeStyle and ReportTheme.
    virtual void ApplyColors() = 0;

    // The frame's theme switch: new fields, a new background, then ApplyColors.
    void SetTheme(int themeStyle, int reportTheme);
    // White for the white theme, the palette's button colour for the others.
    void RecreateBackground();
    QColor Background() const { return BackgroundBrush; }

    // The text of the control with this id, written to the profile under GetRegistryKey().
    void SaveControlText(int controlId);
    // The stored text, when there is one and it is not empty, becomes the control's text.
    void RestoreControlText(int controlId);
    // The child whose "controlId" property is controlId, or nullptr.
    QWidget* Control(int controlId) const;

    int ThemeStyle = kWhiteTheme;
    int ReportTheme = 2;

protected:
    QColor BackgroundBrush = QColor(0xFFFFFF);
};
