// The frame's search commands: Find in List, Advanced Search, Find Next, Quick Find and the reset
// of both search positions after Clear. Owns the two grid dialogs; only one of them has a window
// at a time (opening one ends the other's, as a fresh dialog starts from its first row).
#pragma once

#include <QObject>
#include <QPointer>

#include "find/FindGridDlg.h"

class CGridControl;
class QWidget;
struct FrameSeams;

class FindCommands final : public QObject {
    Q_OBJECT
public:
    explicit FindCommands(QObject* parent) : QObject(parent) {}
    // Fills the frame's find slots; owner (the frame) owns the result.
    static FindCommands* Install(FrameSeams& seams, QObject* owner);

    void FindInList(CGridControl* grid, QWidget* parent);
    void AdvancedSearch(CGridControl* grid, QWidget* parent);
    // False when neither dialog has a text; the frame then opens Find in List.
    bool FindNext();
    void ResetSearchPositions();

    CFindGridDlg* FindDialog() const { return m_find; }
    CFindGridContentDlg* ContentDialog() const { return m_content; }

private:
    QPointer<CFindGridDlg> m_find;
    QPointer<CFindGridContentDlg> m_content;
};
