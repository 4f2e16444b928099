#include "ribbonicons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

void UseProgramIconTheme() {
    static const bool once = [] {
        InitIconResources();
        QIcon::setThemeName(QString::fromLatin1(kIconThemeName));
        return true;
    }();
    (void)once;
}

}  // namespace

QIcon ThemeIcon(const QString& name) {
    UseProgramIconTheme();
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    return QIcon::fromTheme(name, QFile::exists(bundled) ? QIcon(bundled) : QIcon());
}

QIcon LegibleIcon(const QString& name) {
    const QIcon themed = ThemeIcon(name);
    if (themed.isNull()) return themed;
    QIcon icon;
    for (int size : {12, 16, 24, 32}) {
        const QPixmap pixmap = themed.pixmap(size, size);
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Selected);
        icon.addPixmap(pixmap, QIcon::Active);
    }
    return icon;
}

QIcon ProgramIcon() { return ThemeIcon(QStringLiteral("utilities-system-monitor")); }

QIcon MakeSwatchIcon(const QColor& fill, const QColor& frame, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal m = size / 8.0;
    p.setPen(QPen(frame, std::max<qreal>(1.0, size / 16.0)));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), m, m);
    return QIcon(pixmap);
}
