// Lays a dialog out again from its template for a given font resolution. A template gives the
// dialog's font and places its controls in dialog units; the scaler makes the template's font at
// that resolution, gives it to the dialog and its controls, and sizes and places them by that
// font's average character width (a quarter of it is a horizontal unit) and height (an eighth is a
// vertical unit). So a dialog keeps its proportions whatever the desktop's font.
//
// Controls are found by their control id, the "controlId" property. Only the template's controls
// are touched, in template order, each searched for from the control found before it on, as the
// dialogs are built in template order; the first control not found ends the layout. Dialogs laid
// out this way place their controls themselves: a Qt layout on the dialog would undo the placing.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

struct DialogTemplateItem {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    bool hasFont = false;  // without it the dialog's font is 8 point Tahoma
    int pointSize = 8;     // as stored: values outside 0..32767 are read as 16-bit negatives
    int weight = 400;
    bool italic = false;
    QString face;
    int cx = 0, cy = 0;  // client area, dialog units
    std::vector<DialogTemplateItem> items;
};

// The templates a program holds, by resource id.
using DialogTemplateSet = std::map<unsigned, DialogTemplate>;
const DialogTemplateSet& ProgramDialogTemplates();

class DialogFontScaler {
public:
    DialogFontScaler() = default;
    DialogFontScaler(const DialogFontScaler&) = delete;
    DialogFontScaler& operator=(const DialogFontScaler&) = delete;

    // Lets go of a dialog it served before. A template the set does not hold changes nothing and
    // leaves the scaler unattached.
    void ApplyDialogFont(const DialogTemplateSet& module, QWidget* dialog, unsigned templateId,
                         double dpi);
    // Gives the dialog and its template's controls back the font the dialog had; nothing when
    // not attached.
    void RestoreDialogFont();

    bool IsAttached() const { return m_dialog != nullptr; }
    // The font made from the template, while attached.
    const std::optional<QFont>& CreatedFont() const { return m_font; }

private:
    // The template's controls that the dialog has, in template order, up to the first missing.
    std::vector<std::pair<QWidget*, const DialogTemplateItem*>> FindControls() const;

    unsigned m_templateId = 0;
    const DialogTemplateSet* m_module = nullptr;
    QPointer<QWidget> m_dialog;
    std::optional<QFont> m_font;
    QFont m_previousFont;
};

// The font a template asks for at a resolution, as ApplyDialogFont makes it.
QFont DialogTemplateFont(const DialogTemplate& dialogTemplate, double dpi);
