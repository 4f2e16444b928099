// The About box: a borderless picture with the product name, moved by dragging anywhere on it;
// laid out from its template in dialog units at 96 dots per inch.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

#include "DialogFontScaler.h"

class QLabel;
class QPushButton;

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
    CAboutDlg(const CAboutDlg&) = delete;
    CAboutDlg& operator=(const CAboutDlg&) = delete;

    QPushButton* OkButton() const { return m_ok; }
    const DialogFontScaler& FontScaler() const { return m_fontScaler; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QPushButton* m_ok;
    DialogFontScaler m_fontScaler;
    bool m_dragging = false;
    QPoint m_pressPos;  // cursor on the screen when the button went down
    QRect m_pressRect;  // the window then
};
