// The one interface through which the main frame talks to a docking pane (every pane except the
// Traffic Meter). The frame makes the pane object the first time the docking manager needs the
// pane's window, creates the window with Create, and from then on pushes the selection into the
// pane while, and only while, the pane is on show.
//
// Making a new pane:
//  - A pane that is a dialog (chart, rule, submitter panes): derive the dialog from CPaneBaseDlg
//    (or CPaneBaseGridDlg for a rule list) and host it in CPaneToolsBase<YourDlg>
//    (PaneToolsBase.h). A pane that is a window of its own (details, summary): derive from
//    CPaneWindow below and build the window's children in OnCreate.
//  - Add the pane id to CreatePaneObject (shell/features/PaneCatalog.cpp), which the frame calls
//    lazily.
//  - ShowItem/ShowItems run on the GUI thread, inside the frame's selection timer. The item
//    pointers are valid only during the call: keep the id or copies of what you show, never the
//    pointer. A pane that is hidden gets no calls, and ClearAllItems frees the items without
//    asking it, so a kept pointer would dangle.
#pragma once

#include <QWidget>
#include <vector>

struct HttpItem;

class CPaneBase {
public:
    virtual ~CPaneBase() = default;
    // Creates the pane's window as a child of parent; false when it could not be built.
    virtual bool Create(QWidget* parent, const QString& title, int id) = 0;
    // Destroys the pane's window(s).
    virtual void DestroyPane() = 0;
    // Several selected transactions.
    virtual void ShowItems(const std::vector<HttpItem*>& items) = 0;
    // One selected transaction; nullptr when nothing is selected (also after the items were
    // cleared).
    virtual void ShowItem(HttpItem* item) = 0;
    // The window that Create made, or nullptr before Create (and after DestroyPane).
    virtual QWidget* GetWindow() = 0;
    // The main window's theme switch: themeStyle 12 and reportTheme 4 for the white theme, 7 and
    // 9 for the other three. Panes without theme-dependent looks ignore it.
    virtual void ApplyTheme(int themeStyle, int reportTheme) {
        (void)themeStyle;
        (void)reportTheme;
    }
};

// The window half of a pane shared by every pane that is its own window: Create parents it,
// titles it, gives it its id (the "controlId" property) and then calls OnCreate, where a
// subclass builds its children.
class CPaneWindow : public QWidget, public CPaneBase {
    Q_OBJECT
public:
    explicit CPaneWindow(QWidget* parent = nullptr) : QWidget(parent) {}

    bool Create(QWidget* parent, const QString& title, int id) override;
    void DestroyPane() override;
    QWidget* GetWindow() override { return m_created ? this : nullptr; }
    int PaneId() const { return m_id; }

protected:
    // Builds the children; false makes Create fail.
    virtual bool OnCreate() { return true; }

private:
    bool m_created = false;
    int m_id = 0;
};
