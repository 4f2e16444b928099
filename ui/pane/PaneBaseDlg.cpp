/*
 * Gives each dialog pane a theme background and keeps control texts in QSettings under the pane's
 * section. Controls are found by their "controlId" property. ControlText and SetControlText map a
 * widget's type to the text it shows, so line edits, text edits, combo boxes, buttons and labels
 * all save the same way, and any other widget uses its window title.
 */
#include "PaneBaseDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextEdit>

namespace {

QString ControlText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return w->windowTitle();
}

void SetControlText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(text);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->setPlainText(text);
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->setPlainText(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An editable combo takes any text. A non-editable one can only select an existing entry
        // whose text matches.
        if (c->isEditable()) return c->setEditText(text);
        return c->setCurrentText(text);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(text);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(text);
    w->setWindowTitle(text);
}

}  // namespace

CPaneBaseDlg::CPaneBaseDlg(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    RecreateBackground();
}

void CPaneBaseDlg::SetTheme(int themeStyle, int reportTheme) {
    ThemeStyle = themeStyle;
    ReportTheme = reportTheme;
    RecreateBackground();
    ApplyColors();
}

void CPaneBaseDlg::RecreateBackground() {
    // The colour goes into the Window role, which the background filled by
    // setAutoFillBackground(true) uses.
    BackgroundBrush =
        ThemeStyle == kWhiteTheme ? QColor(0xFFFFFF) : palette().color(QPalette::Button);
    QPalette p = palette();
    p.setColor(QPalette::Window, BackgroundBrush);
    setPalette(p);
}

QWidget* CPaneBaseDlg::Control(int controlId) const {
    // findChildren searches the whole subtree; when two children carry the same id, the first one
    // found wins.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QVariant id = w->property("controlId");
        if (id.isValid() && id.toInt() == controlId) return w;
    }
    return nullptr;
}

void CPaneBaseDlg::SaveControlText(int controlId) {
    const QWidget* w = Control(controlId);
    if (!w) return;
    QSettings profile;
    // The key is the pane's section, then "/" and the id, e.g. "Settings/<PaneName>/1001".
    profile.setValue(GetRegistryKey() + '/' + QString::number(controlId), ControlText(w));
}

void CPaneBaseDlg::RestoreControlText(int controlId) {
    QWidget* w = Control(controlId);
    if (!w) return;
    QSettings profile;
    const QString text =
        profile.value(GetRegistryKey() + '/' + QString::number(controlId)).toString();
    // A missing or empty value leaves the control's text as it was built.
    if (!text.isEmpty()) SetControlText(w, text);
}
