#include "ribbonicons.h"

#include <QFile>
#include <QHash>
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
    // Every theme switch reloads the command images: made once, an icon keeps its parsed
    // picture and the pixmaps drawn from it instead of parsing its file again.
    static QHash<QString, QIcon> made;
    if (auto it = made.constFind(name); it != made.constEnd()) return *it;
    UseProgramIconTheme();
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    const QIcon icon = QIcon::fromTheme(name, QFile::exists(bundled) ? QIcon(bundled) : QIcon());
    made.insert(name, icon);
    return icon;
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
