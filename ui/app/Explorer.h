// The window that shows a web page inside the program; the report view derives from it and does
// the navigation and printing.
#pragma once

#include <QTextBrowser>

class CExplorer : public QTextBrowser {
    Q_OBJECT
public:
    CExplorer() = default;
    explicit CExplorer(QWidget* parent);
    CExplorer(const CExplorer&) = delete;
    CExplorer& operator=(const CExplorer&) = delete;

    // Makes the window a child of `parent` with the given title, geometry and id (its object
    // name). The class name and creation context of the original interface have no use here.
    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);
};
