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

// Icons by name, made once per process: each new QIcon of an SVG file parses the file again
// when it is first drawn, and every window asks for the same hundred icons. Copies of a QIcon
// share its engine and the pixmaps it rendered. GUI thread only, as icons are.
QIcon& CachedIcon(QHash<QString, QIcon>& cache, const QString& name,
                  QIcon (*make)(const QString&)) {
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.insert(name, make(name));
    return *it;
}

QIcon MakeThemeIcon(const QString& name) {
    UseProgramIconTheme();
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    return QIcon::fromTheme(name, QFile::exists(bundled) ? QIcon(bundled) : QIcon());
}

QIcon MakeLegibleIcon(const QString& name) {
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

}  // namespace

QIcon ThemeIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    return CachedIcon(cache, name, MakeThemeIcon);
}

QIcon LegibleIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    return CachedIcon(cache, name, MakeLegibleIcon);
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
