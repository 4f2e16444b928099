// Shutting the frame down. The reader is detached and its threads released before anything a
// record could reach is taken apart, and before the event loop ends.
#include <QCloseEvent>
#include <QSettings>
#include <QSocketNotifier>

#include "FrameCapture.h"
#include "MainFrame.h"
#include "SystemTray.h"
#include "grid/GridStream.h"
#include "grid/GridStructure.h"
#include "QVNSharedMem.h"
#include "SettingsBase.h"

void CMainFrame::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) Shutdown();
}

void CMainFrame::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    if (m_created) SetSettingsProblemListener({});
    // The grids outlive this frame's members; they must not reach for its highlighter.
    for (CGridControl* grid : {static_cast<CGridControl*>(m_gridStream),
                               static_cast<CGridControl*>(m_gridStructure)})
        if (grid) grid->SetHighlighter(nullptr);
    if (m_created) {
        // No more records: the observer goes first, then the hidden window, which releases any
        // reader thread still waiting on it; then the threads themselves, so the engine sees
        // the reader leave and no thread outlives the frame it was calling.
        delete m_engineProbe;
        m_engineProbe = nullptr;
        reader.Stop();
        ReleaseDataReader();
        delete m_queueNotifier;
        m_queueNotifier = nullptr;
        // The grids let go of the items before the store frees them.
        if (m_gridStream) m_gridStream->SaveLayout();
        if (m_gridStructure) m_gridStructure->SaveLayout();
        m_capture->Stop();

        QSettings profile;
        profile.setValue("DockingPaneLayouts/NormalLayout", saveState(1));
        if (!isMinimized()) profile.setValue("Layout/CMainFrame/WindowPlacement", saveGeometry());
    }
    if (m_tray) m_tray->RemoveIcon();
    m_compareDirs.clear();  // the compare files go with the program
}
