/*
 * Makes a pane's window on its first real show: the visibility handler records whether the pane is
 * on show and calls EnsureWindow, which builds the window once and signals every request.
 */
#include "dockpane.h"

#include <QLabel>

DockPane::DockPane(int id, const QString& caption, Factory factory, QWidget* parent)
    : QDockWidget(caption, parent), m_id(id), m_factory(std::move(factory)) {
    setObjectName(QStringLiteral("Pane%1").arg(id));
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        m_onShow = visible;
        if (visible) EnsureWindow();
    });
}

void DockPane::EnsureWindow() {
    if (!widget()) {
        QWidget* w = m_factory ? m_factory(this) : nullptr;
        // With no factory, or one that returns null, the pane shows its caption instead.
        if (!w) w = new QLabel(windowTitle(), this);
        setWidget(w);
    }
    emit WindowRequested(m_id);
}
