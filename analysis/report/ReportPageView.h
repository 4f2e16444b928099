// The report page in the window: a scroll area that draws only the rows in view, so that a
// report of any length shows and scrolls at once. Pointing at a cell shows its whole text;
// clicking the link of the closing lines asks for it to be opened.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

class ReportPage;

class ReportPageView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    ReportPageView(const ReportPage& page, QWidget* parent = nullptr);

    // The page changed its size or content: scroll ranges and picture follow.
    void PageChanged();
    // How many rows fit into the view at once.
    int VisibleRows() const;
    // The first and the last row in view.
    int FirstVisibleRow() const;
    int LastVisibleRow() const;

signals:
    void LinkActivated(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPoint PageAt(const QPoint& viewportPoint) const;
    void UpdateScrollBars();

    const ReportPage& m_page;
};
