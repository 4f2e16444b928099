/*
 * Hooks the find commands into the frame seams and keeps two dialogs, plain find and content
 * search. Opening either one deletes the other. FindNext repeats the search of whichever holds
 * search text, and ResetSearchPositions stops both.
 */
#include "find/FindCommands.h"

#include <QLineEdit>

#include "find/FindGridDlg.h"
#include "grid/GridControl.h"
#include "seams/FrameSeams.h"

namespace {

void ShowCentred(QDialog* dialog, bool created) {
    // Only a newly created dialog is sized and centred; a reopened one is shown where it was.
    if (created) {
        dialog->adjustSize();
        if (QWidget* owner = dialog->parentWidget()) {
            const QRect area = owner->window()->frameGeometry();
            // The top-left corner is chosen so the centres match. For a frame centred at (800,450)
            // and a 400x200 dialog, whose rect centre is (199,99), the dialog moves to (601,351).
            dialog->move(area.center() - dialog->rect().center());
        }
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

FindCommands* FindCommands::Install(FrameSeams& seams, QObject* owner) {
    auto* commands = new FindCommands(owner);
    seams.FindInList = [commands](CGridControl* grid, QWidget* parent) {
        commands->FindInList(grid, parent);
    };
    seams.AdvancedSearch = [commands](CGridControl* grid, QWidget* parent) {
        commands->AdvancedSearch(grid, parent);
    };
    seams.FindNext = [commands] { return commands->FindNext(); };
    seams.ResetSearchPositions = [commands] { commands->ResetSearchPositions(); };
    // Quick find needs no dialog state, so this lambda captures nothing and does nothing without a
    // grid.
    seams.QuickFind = [](CGridControl* grid) {
        if (grid) grid->QuickFind();
    };
    return commands;
}

void FindCommands::FindInList(CGridControl* grid, QWidget* parent) {
    delete m_content;
    // A dialog that already exists is reused, keeping its text, and is only pointed at the new
    // grid.
    const bool created = !m_find;
    if (created) m_find = new CFindGridDlg(parent);
    m_find->SetGrid(grid);
    ShowCentred(m_find, created);
    m_find->FindWhat->setFocus(Qt::OtherFocusReason);
}

void FindCommands::AdvancedSearch(CGridControl* grid, QWidget* parent) {
    delete m_find;
    const bool created = !m_content;
    if (created) m_content = new CFindGridContentDlg(parent);
    m_content->Grid = grid;
    ShowCentred(m_content, created);
    m_content->FindWhat->setFocus(Qt::OtherFocusReason);
}

bool FindCommands::FindNext() {
    // The plain find dialog is tried first. The result is false when neither dialog exists or has
    // search text.
    if (m_find && m_find->HasSearchText()) {
        m_find->OnFind();
        return true;
    }
    if (m_content && m_content->HasSearchText()) {
        m_content->OnFind();
        return true;
    }
    return false;
}

void FindCommands::ResetSearchPositions() {
    // The rows and items a running search holds are gone.
    for (CFindGridDlgBase* dialog :
         {static_cast<CFindGridDlgBase*>(m_find), static_cast<CFindGridDlgBase*>(m_content)}) {
        if (dialog == nullptr) continue;
        // Each existing dialog stops its search, and its next search starts from position 0.
        dialog->CancelSearch();
        dialog->SearchPosition = 0;
    }
}
