#include "AboutDlg.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CAboutDlg");
    setFixedSize(390, 260);

    m_title = new QLabel(QString::fromUtf8(LoadStringText(128).c_str()), this);
    m_title->setObjectName("AboutTitle");
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    m_title->setFont(font);
    // The text lies on the picture: white, no background of its own.
    m_title->setStyleSheet("color: white; background: transparent;");
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_ok, 0, Qt::AlignRight);
}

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
    for (int x = 0; x <= width(); x += 13) wave << QPoint(x, y + ((x / 13) % 2 ? -12 : 12));
    painter.drawPolyline(wave);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    m_dragging = true;
    m_pressPos = event->globalPosition().toPoint();
    m_pressRect = frameGeometry();
    grabMouse();
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return QDialog::mouseMoveEvent(event);
    const QPoint delta = event->globalPosition().toPoint() - m_pressPos;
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
