/*
 * Shows a frameless About dialog that paints its own gradient picture and lets the user drag it
 * anywhere. The constructor creates the title label and OK button, then has the font scaler lay
 * them out from the dialog template. The destructor hands the font back to the scaler. The three
 * mouse handlers share the drag state: a left press records the starting cursor and window, moves
 * reposition relative to that start, and release ends the drag.
 */
#include "AboutDlg.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CAboutDlg");
    // Built in template order: the scaler finds the controls in that order.
    m_title = new QLabel(QString::fromUtf8(LoadStringText(128).c_str()), this);
    m_title->setObjectName("AboutTitle");
    // The scaler matches controls to the template by these ids.
    m_title->setProperty("controlId", 1025);
    // The text lies on the picture: white, no background of its own.
    m_title->setStyleSheet("color: white; background: transparent;");
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ok = new QPushButton("OK", this);
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // Runs only after both controls exist, since it lays them out from the template.
    m_fontScaler.ApplyDialogFont(ProgramDialogTemplates(), this, 100, 96);
}

CAboutDlg::~CAboutDlg() { m_fontScaler.RestoreDialogFont(); }

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x0b, 0x1d, 0x33));
    painter.fillRect(rect(), gradient);
    // A trace line across the picture.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x5f, 0xb3, 0xf0), 3));
    const int y = height() * 2 / 3;
    QPolygon wave;
    // A zigzag whose points are 13 px apart, alternating 12 px above and below the line.
    for (int x = 0; x <= width(); x += 13) wave << QPoint(x, y + ((x / 13) % 2 ? -12 : 12));
    painter.drawPolyline(wave);
    // The product's name is part of the picture; the version text lies under it.
    QFont name = font();
    // The name's size follows the dialog height, so it keeps its proportion after scaling.
    name.setPixelSize(height() / 6);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(width() / 18, height() / 10, 0, 0),
                     Qt::AlignLeft | Qt::AlignTop, "Tracewell");
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    m_dragging = true;
    m_pressPos = event->globalPosition().toPoint();
    // Moves are measured from the press, not from the last move, so the window cannot drift from
    // rounding.
    m_pressRect = frameGeometry();
    // Grabbing keeps move and release events coming even when the cursor leaves the window during
    // a fast drag.
    grabMouse();
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return QDialog::mouseMoveEvent(event);
    const QPoint delta = event->globalPosition().toPoint() - m_pressPos;
    // A zero delta skips the move call.
    if (delta.x() != 0 || delta.y() != 0) move(m_pressRect.topLeft() + delta);
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        releaseMouse();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
