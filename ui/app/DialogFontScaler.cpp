#include "DialogFontScaler.h"

#include <QApplication>
#include <QFontMetrics>
#include <cstdint>

namespace {

// Without the set-font style a dialog shows the system's old dialog font.
constexpr const char* kDefaultFace = "Tahoma";
constexpr int kDefaultPointSize = 8;

// A dialog unit scaled to pixels, rounded half up.
int Scale(int units, int pixelsPerUnit, int divisor) {
    return static_cast<int>(units * pixelsPerUnit / static_cast<double>(divisor) + 0.5);
}

bool HasControlId(const QWidget* w, int id) {
    const QVariant value = w->property("controlId");
    return value.isValid() && value.toInt() == id;
}

}  // namespace

const DialogTemplateSet& ProgramDialogTemplates() {
    static const DialogTemplateSet templates = {
        // The About box: the product's text low on the picture, OK at the bottom right.
        {100,
         {true,
          8,
          400,
          false,
          "MS Shell Dlg",
          260,
          160,
          {{1025, 14, 141, 170, 10}, {1, 203, 139, 50, 14}}}},
    };
    return templates;
}

QFont DialogTemplateFont(const DialogTemplate& t, double dpi) {
    QString face = t.hasFont ? t.face : QString::fromLatin1(kDefaultFace);
    int points = t.hasFont ? t.pointSize : kDefaultPointSize;
    int weight = t.hasFont ? t.weight : 400;
    const bool italic = t.hasFont && t.italic;
    // A size stored as a negative 16-bit number reads as its magnitude.
    if (points < 0 || points > 32767) points = static_cast<uint16_t>(-points);
    // "MS Shell Dlg" names no font but the desktop's dialog font.
    if (face.compare("MS Shell Dlg", Qt::CaseInsensitive) == 0 ||
        face.compare("MS Shell Dlg 2", Qt::CaseInsensitive) == 0)
        face = QApplication::font().family();
    QFont font(face);
    font.setPixelSize(std::max(1, static_cast<int>(points * dpi / 72 + 0.5)));
    // A weight of 0 leaves the choice to the font: the normal one.
    font.setWeight(static_cast<QFont::Weight>(weight > 0 && weight <= 1000 ? weight : 400));
    font.setItalic(italic);
    return font;
}

void DialogFontScaler::ApplyDialogFont(const DialogTemplateSet& module, QWidget* dialog,
                                       unsigned templateId, double dpi) {
    if (IsAttached()) RestoreDialogFont();
    const auto found = module.find(templateId);
    if (!dialog || found == module.end()) return;
    const DialogTemplate& t = found->second;
    m_templateId = templateId;
    m_module = &module;
    m_dialog = dialog;
    m_font = DialogTemplateFont(t, dpi);
    m_previousFont = dialog->font();
    dialog->setFont(*m_font);

    const QFontMetrics metrics(*m_font, dialog);
    const int width =
        (metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 26 +
         1) /
        2;
    const int height = metrics.height();
    // Qt sizes a window by its client area and keeps its place on the screen.
    dialog->resize(Scale(t.cx, width, 4), Scale(t.cy, height, 8));
    for (const auto& [control, item] : FindControls()) {
        control->setGeometry(Scale(item->x, width, 4), Scale(item->y, height, 8),
                             Scale(item->cx, width, 4), Scale(item->cy, height, 8));
        control->setFont(*m_font);
    }
}

void DialogFontScaler::RestoreDialogFont() {
    if (m_dialog) {
        m_dialog->setFont(m_previousFont);
        for (const auto& [control, item] : FindControls()) control->setFont(m_previousFont);
    }
    m_dialog = nullptr;
    m_module = nullptr;
    m_font.reset();
    m_previousFont = QFont();
}

std::vector<std::pair<QWidget*, const DialogTemplateItem*>> DialogFontScaler::FindControls() const {
    std::vector<std::pair<QWidget*, const DialogTemplateItem*>> found;
    if (!m_dialog || !m_module) return found;
    const auto t = m_module->find(m_templateId);
    if (t == m_module->end()) return found;
    const QList<QWidget*> children = m_dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qsizetype next = 0;
    for (const DialogTemplateItem& item : t->second.items) {
        qsizetype at = next;
        while (at < children.size() && !HasControlId(children[at], item.id)) ++at;
        if (at == children.size()) break;
        found.emplace_back(children[at], &item);
        next = at;
    }
    return found;
}
