// The Diagrams ribbon tab: chart style galleries, the chart data combo boxes, the chart switches,
// the two colour pop-ups and the chart filters. Each command changes the Diagrams window's
// ChartSettings and asks the window to rebuild or redraw; the drawing is the window's.
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include "ChartGallery.h"
#include "ChartsDlg.h"
#include "FrameIds.h"
#include "MainFrame.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "kit/ribbonicons.h"

namespace {

using namespace FrameId;

// A combo's entries: caption and value.
struct ComboEntry {
    // Shown in the combo's list; the value is stored as the item's data, found by findData when
    // filling and read back by SelectedValue.
    const char* caption;
    int value;
};

const ComboEntry kDomain = {"Domain", 0};
// Values 1 to 3 can be a first or a second key; Domain (0) is only ever a first key, so kFirstKeys
// holds values 0 to 3 in order.
const ComboEntry kSecondKeys[] = {{"Content Type", 1}, {"Status Code", 2}, {"Method", 3}};
const ComboEntry kFirstKeys[] = {kDomain, kSecondKeys[0], kSecondKeys[1], kSecondKeys[2]};
const ComboEntry kFigures[] = {
    {"Request Count", 0}, {"Data Size", 1}, {"Avg Speed", 2}, {"Total Time", 3}};

// Fills the combo and selects the entry holding value. When no entry holds it the first is
// selected and its value stored back; an empty list selects nothing and leaves value alone.
template <size_t N>
void FillCombo(QComboBox* combo, const ComboEntry (&entries)[N], size_t count, int32_t& value) {
    if (!combo) return;
    // No change signal reaches listeners while the list is cleared and refilled.
    const QSignalBlocker quiet(combo);
    combo->clear();
    // count is capped by the array's size. A count of 0 leaves the combo empty, which is how a
    // style that does not use a key turns the combo off.
    for (size_t i = 0; i < count && i < N; ++i)
        combo->addItem(QString::fromUtf8(entries[i].caption), entries[i].value);
    if (combo->count() == 0) {
        combo->setCurrentIndex(-1);
        return;
    }
    // Example: the Time list holds only value 4, so a stored X1 of 2 is not found. Index 0 is
    // selected and X1 becomes 4.
    int index = combo->findData(value);
    if (index < 0) {
        index = 0;
        value = combo->itemData(0).toInt();
    }
    combo->setCurrentIndex(index);
}

// The value of the combo's selection, or fallback when nothing is selected.
int32_t SelectedValue(const QComboBox* combo, int32_t fallback) {
    // currentIndex is -1 for a combo left empty by FillCombo.
    if (!combo || combo->currentIndex() < 0) return fallback;
    return combo->currentData().toInt();
}

// Inclusive at both ends: InRange(9, 1, 9) is true.
bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// The colours of a colour pop-up's selector: the common ones of office documents, five rows of
// eight.
constexpr QRgb kSelectorColors[] = {
    0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333,
    0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
    0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696,
    0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
    0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
};

}  // namespace

void CMainFrame::AttachDiagramsCommands() {
    // Without a Diagrams window no command of this tab gets a handler, and the combos and
    // selectors stay unfilled.
    if (!m_charts) return;
    CommandRegistry& c = *m_commands;

    for (const ChartGalleryInfo& gallery : ChartGalleries()) {
        const int id = gallery.id;
        // The gallery's own command only drops its menu down; a style is chosen by clicking an
        // item in it.
        c.Attach(id, [this, id] {
            if (QToolButton* button = m_ribbon->Button(id)) button->showMenu();
        });
        QListWidget* list = m_ribbon->Gallery(id);
        if (!list) continue;
        for (const ChartGalleryItem& item : gallery.items) {
            // The captions are too long for the 72-pixel cells: the preview carries the look,
            // the tooltip the caption.
            auto* entry = new QListWidgetItem(QIcon(ChartStylePreview(item.style)), QString(), list);
            // The style number is what the click handler applies and what
            // UpdateDiagramsCommandStates compares to select the item in use.
            entry->setData(Qt::UserRole, item.style);
            entry->setData(Qt::AccessibleTextRole, QString::fromUtf8(item.caption));
            entry->setToolTip(QString::fromUtf8(item.caption));
        }
        // One row of items, every one in sight; as a list, an item's selection covers its
        // whole cell, not the empty caption line under the picture.
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(false);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setMinimumSize(0, 0);
        // Example: five items and a frame width of 1 give 2 + 4 = 6 extra pixels, so the list is
        // fixed at 5 * 72 + 6 = 366 by 62.
        const int frame = 2 * list->frameWidth() + 4;
        list->setFixedSize(static_cast<int>(gallery.items.size()) * 72 + frame, 56 + frame);
        // The menu is hidden before the style is applied, so it does not stay open over the
        // redrawn chart.
        connect(list, &QListWidget::itemClicked, this, [this, id](QListWidgetItem* entry) {
            if (QToolButton* button = m_ribbon->Button(id))
                if (button->menu()) button->menu()->hide();
            ChooseChartStyle(entry->data(Qt::UserRole).toInt());
        });
    }

    // All three combos share one handler, which reads every combo at once. A user's choice
    // (activated) triggers the command so it goes the same way as any other command call.
    for (int id : {33341, 33342, 33343}) {
        c.Attach(id, [this] { ReadChartDataCombos(); });
        if (QComboBox* combo = m_ribbon->Combo(id))
            connect(combo, &QComboBox::activated, this, [this, id] { m_commands->Action(id)->trigger(); });
    }

    ChartSettings& s = m_charts->Settings();
    for (int id : {33337, 33338, 33340}) c.Action(id)->setCheckable(true);
    // The toggles turn any nonzero value into 0 and 0 into 1. Each redraws the chart and then
    // resyncs the check marks.
    c.Attach(33337, [this, &s] {
        s.ShowLegend = s.ShowLegend ? 0 : 1;
        m_charts->DrawChart();
        UpdateDiagramsCommandStates();
    });
    c.Attach(33338, [this, &s] {
        s.ShowLabels = s.ShowLabels ? 0 : 1;
        m_charts->DrawChart();
        UpdateDiagramsCommandStates();
    });
    c.Attach(33340, [this, &s] {
        s.NoScrolling = s.NoScrolling ? 0 : 1;
        m_charts->DrawChart();
        // Switching scrolling also changes whether the window's scroll bar is needed, which
        // DrawChart alone does not update.
        m_charts->UpdateScrollBar();
        UpdateDiagramsCommandStates();
    });

    // The colour pop-ups: Automatic Color, the selector, More Colors.
    struct ColorPopup {
        int button, automatic, selector, more;
        // A pointer to a member lets one loop wire the background and legend pop-ups alike; the
        // handlers read and write settings.*field.
        int32_t ChartSettings::*field;
    };
    const ColorPopup popups[] = {{33330, 33332, 33331, 33333, &ChartSettings::ClrBackground},
                                 {32805, 33335, 33334, 33336, &ChartSettings::ClrLegend}};
    for (const ColorPopup& p : popups) {
        int32_t ChartSettings::*field = p.field;
        const int button = p.button;
        c.Attach(button, [this, button] {
            if (QToolButton* b = m_ribbon->Button(button)) b->showMenu();
        });
        // Automatic stores white, 0xFFFFFF.
        c.Attach(p.automatic, [this, field] { SetChartColor(field, 0xFFFFFF); });
        c.Attach(p.more, [this, field] {
            ChartSettings& settings = m_charts->Settings();
            // A ChooseColor set in m_seams takes the dialog's place. No colour back (a cancel)
            // leaves the setting unchanged.
            const auto choose = m_seams.ChooseColor ? m_seams.ChooseColor : ChooseColorWithDialog;
            const std::optional<QColor> chosen = choose(ChartColorToQColor(settings.*field), this);
            if (chosen) SetChartColor(field, QColorToChartColor(*chosen));
        });
        // The selector's command does nothing; its action only marks the spot in the menu where
        // the grid goes.
        c.Attach(p.selector, [] {});
        QToolButton* b = m_ribbon->Button(button);
        QAction* placeholder = c.Action(p.selector);
        // Without a menu the grid is never made and never recorded in m_colorSelectors, so
        // UpdateDiagramsCommandStates skips it.
        if (!b || !b->menu() || !placeholder) continue;
        // The selector stands in the menu where its command is listed.
        auto* grid = new QWidget;
        grid->setObjectName(QStringLiteral("ColorSelector%1").arg(p.selector));
        m_colorSelectors[p.selector] = grid;
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(2);
        // Swatch i goes to row i / 8 and column i % 8. Example: i = 13 lands in row 1, column 5.
        for (size_t i = 0; i < std::size(kSelectorColors); ++i) {
            auto* swatch = new QToolButton(grid);
            const auto rgb = static_cast<int32_t>(kSelectorColors[i]);
            swatch->setIcon(MakeSwatchIcon(ChartColorToQColor(rgb), QColor(0x808080), 14));
            swatch->setIconSize(QSize(14, 14));
            swatch->setAutoRaise(true);
            swatch->setCheckable(true);
            // UpdateDiagramsCommandStates checks the swatch whose stored colour matches the
            // setting.
            swatch->setProperty("chartColor", rgb);
            swatch->setToolTip(ChartColorToQColor(rgb).name().toUpper());
            layout->addWidget(swatch, static_cast<int>(i / 8), static_cast<int>(i % 8));
            connect(swatch, &QToolButton::clicked, this, [this, field, rgb, b] {
                b->menu()->hide();
                SetChartColor(field, rgb);
            });
        }
        auto* holder = new QWidgetAction(b->menu());
        holder->setDefaultWidget(grid);
        // Inserting before the placeholder and then removing it puts the grid exactly where the
        // selector command was listed.
        b->menu()->insertAction(placeholder, holder);
        b->menu()->removeAction(placeholder);
    }

    c.Attach(33355, [this] { m_charts->OnChartFilters(); });
    c.Attach(33356, [this] { m_charts->ApplyChartFilters(); });

    UpdateChartDataCombos();
    UpdateDiagramsCommandStates();
}

void CMainFrame::ChooseChartStyle(int style) {
    if (!m_charts) return;
    // The combos are refilled first because the keys a style offers depend on it. Filters are then
    // applied with the adjusted values.
    m_charts->Settings().ChartStyle = style;
    UpdateChartDataCombos();
    m_charts->ApplyChartFilters();
    UpdateDiagramsCommandStates();
}

void CMainFrame::SetChartColor(int32_t ChartSettings::*field, int32_t rrggbb) {
    if (!m_charts) return;
    // Only the low 24 bits are kept: 0x12FF0000 becomes 0xFF0000.
    m_charts->Settings().*field = rrggbb & 0xFFFFFF;
    m_charts->DrawChart();
    UpdateDiagramsCommandStates();
}

// Styles fall into bands: below 20, 20 to 29, 30 to 39, and 40 and up. Each band decides which
// entries each combo offers.
void CMainFrame::UpdateChartDataCombos() {
    if (!m_charts) return;
    ChartSettings& s = m_charts->Settings();
    const int style = s.ChartStyle;
    QComboBox* x = m_ribbon->Combo(33341);
    QComboBox* x2 = m_ribbon->Combo(33342);
    QComboBox* y = m_ribbon->Combo(33343);
    const ComboEntry time[] = {{"Time", 4}};
    const ComboEntry dataSize[] = {kFigures[1]};
    const ComboEntry domain[] = {kDomain};
    // A copy takes the fill for bands with no second key, so s.X2 is never written there.
    int32_t unusedX2 = s.X2;
    if (style < 20) {
        FillCombo(x, kFirstKeys, 4, s.X1);
        FillCombo(x2, kSecondKeys, 0, unusedX2);
        FillCombo(y, kFigures, 4, s.Y1);
    } else if (style < 30) {
        FillCombo(x, domain, 1, s.X1);
        FillCombo(x2, kSecondKeys, 3, s.X2);
        FillCombo(y, kFigures, 4, s.Y1);
    } else if (style < 40) {
        // Time styles force X1 to 4 and Y1 to Data Size (1) whenever other values were stored.
        FillCombo(x, time, 1, s.X1);
        FillCombo(x2, kSecondKeys, 0, unusedX2);
        FillCombo(y, dataSize, 1, s.Y1);
    } else {
        // From style 40 up, all three combos are empty and the stored values stay as they were.
        FillCombo(x, kFirstKeys, 0, s.X1);
        FillCombo(x2, kSecondKeys, 0, unusedX2);
        FillCombo(y, kFigures, 0, s.Y1);
    }
    // The second key is enabled only for styles 20 to 29, the band where its combo is filled.
    m_commands->SetEnabled(33342, style >= 20 && style < 30);
}

void CMainFrame::ReadChartDataCombos() {
    if (!m_charts) return;
    ChartSettings& s = m_charts->Settings();
    s.X1 = SelectedValue(m_ribbon->Combo(33341), 0);
    // An empty second-key combo falls back to 1, so reading the combos under a style below 20 sets
    // X2 to 1.
    s.X2 = SelectedValue(m_ribbon->Combo(33342), 1);
    s.Y1 = SelectedValue(m_ribbon->Combo(33343), 0);
    m_charts->ApplyChartFilters();
}

void CMainFrame::UpdateDiagramsCommandStates() {
    if (!m_charts) return;
    const ChartSettings& s = m_charts->Settings();
    const int style = s.ChartStyle;
    const bool enhanced = m_charts->IsEnhancedStyle();
    // Pie styles are 1 to 9 and stacked styles 21 to 29. The legend applies to both, labels only
    // to pie, and the scrolling switch to style 0 or 10 and up.
    const bool pie = InRange(style, 1, 9);
    const bool stacked = InRange(style, 21, 29);
    CommandRegistry& c = *m_commands;
    auto state = [&c](int id, bool enabled, bool checked) {
        QAction* a = c.Action(id);
        if (!a) return;
        a->setEnabled(enabled);
        a->setChecked(checked);
    };
    state(33337, pie || stacked, s.ShowLegend != 0);
    state(33338, pie, s.ShowLabels != 0);
    state(33340, style == 0 || style >= 10, s.NoScrolling != 0);
    c.SetEnabled(33330, enhanced);
    c.SetEnabled(32805, enhanced && (pie || stacked));
    c.SetEnabled(33342, style >= 20 && style < 30);

    // The pop-up buttons and their selectors show the colour in use.
    const struct {
        int button, selector;
        int32_t value;
    } colors[] = {{33330, 33331, s.ClrBackground}, {32805, 33334, s.ClrLegend}};
    for (const auto& k : colors) {
        QAction* a = c.Action(k.button);
        // A button that has never been given a swatch compares against ~value, which always
        // differs, so its first call always paints the icon. Example: white 0xFFFFFF compares
        // against 0xFF000000.
        const int32_t shown = a->property("chartColor").isValid()
                                  ? a->property("chartColor").toInt()
                                  : ~k.value;
        if (shown != k.value) {
            a->setIcon(MakeSwatchIcon(ChartColorToQColor(k.value), QColor(0x808080), 16));
            a->setProperty("chartColor", k.value);
        }
        const auto selector = m_colorSelectors.find(k.selector);
        if (selector == m_colorSelectors.end() || !selector->second) continue;
        for (QToolButton* swatch :
             selector->second->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            // The swatch's colour is compared with the setting's low 24 bits.
            const bool shown = swatch->property("chartColor").toInt() == (k.value & 0xFFFFFF);
            if (swatch->isChecked() != shown) swatch->setChecked(shown);
        }
    }
    // The gallery item of the style in use is the selected one.
    for (const ChartGalleryInfo& gallery : ChartGalleries()) {
        QListWidget* list = m_ribbon->Gallery(gallery.id);
        if (!list) continue;
        // Set only where it differs: each call goes through the list's selection model, and
        // this runs a few times a second.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const bool selected = item->data(Qt::UserRole).toInt() == style;
            if (item->isSelected() != selected) item->setSelected(selected);
        }
    }
}

// Modal. A cancel gives std::nullopt, which callers treat as no change.
std::optional<QColor> ChooseColorWithDialog(const QColor& initial, QWidget* parent) {
    QColorDialog dialog(initial, parent);
    dialog.setObjectName("ChartColorDialog");
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}
