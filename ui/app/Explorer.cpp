/*
 * Attaches the embedded browser window to a parent, using its numeric id as the object name.
 */
#include "Explorer.h"

CExplorer::CExplorer(QWidget* parent) : QTextBrowser(parent) {}

bool CExplorer::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id) {
    // Without a parent nothing changes and false is returned.
    if (!parent) return false;
    setParent(parent);
    setWindowTitle(windowName);
    setObjectName(QString::number(id));
    setGeometry(rect);
    show();
    return true;
}
