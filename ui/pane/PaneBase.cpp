#include "PaneBase.h"

bool CPaneWindow::Create(QWidget* parent, const QString& title, int id) {
    if (m_created) return true;
    setParent(parent);
    setWindowTitle(title);
    setObjectName(QStringLiteral("PaneWindow%1").arg(id));
    setProperty("controlId", id);
    m_id = id;
    if (!OnCreate()) return false;
    m_created = true;
    return true;
}

void CPaneWindow::DestroyPane() {
    m_created = false;
    hide();
    // Later: the caller may be inside one of this window's own event handlers.
    deleteLater();
}
