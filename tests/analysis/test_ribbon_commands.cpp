// The Diagrams and Reports ribbon tabs driven as a user drives them: gallery items, combo boxes,
// check boxes, colour pop-ups and the colour dialog, column and sort commands; what each changes
// and that the change outlives the window.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "../support/qt_test_support.h"
#include "ChartFiltersDlg.h"
#include "ChartsDlg.h"
#include "features/ReportView.h"
#include "frame/ChartGallery.h"
#include "frame/MainFrame.h"
#include "kit/ribbonbar.h"
#include "kit/ribboncommands.h"
#include "report_test_support.h"

namespace {

// Fixture for the ribbon tests. Open must run before any other helper, since they all dereference
// frame; TearDown closes whatever window is still open.
class RibbonTest : public ReportTest {
public:
    // A frame with its report view, a few transactions of two domains, and the Diagrams or
    // Reports tab in front.
    void Open(int mainTab) {
        // The views are handed over before the frame exists. The report view's lambda captures
        // this and calls frame.get() only when it is invoked, so it sees the frame assigned two
        // lines below.
        FrameViews views;
        views.trayAvailable = [] { return false; };
        AddReportView(views, [this]() { return frame.get(); });
        frame = std::make_unique<CMainFrame>(settings, std::move(views));
        // The frame is shown and exposed before anything is clicked, so widget geometry and
        // mapToGlobal give real positions for the mouse clicks below.
        ASSERT_TRUE(frame->Create());
        frame->resize(1400, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Three items with ids 1 to 3, two of them on a.test, so the data has exactly two domains.
        uint32_t id = 1;
        for (const char* host : {"a.test", "a.test", "b.test"}) {
            // Each item spans 1000·id to 1000·id+500 ms. For example, id 2 runs from 2000 to 2500,
            // so no two items overlap.
            HttpItem* item = frame->Store().NewItem(id, Times(1000 * id, 1000 * id + 500));
            item->Host = host;
            item->Url = std::string("http://") + host + "/";
            item->Method = "GET";
            item->Status = "200";
            // The Host line in the request header is what later lets the custom-header combo offer
            // "Host".
            item->RequestHeader = "GET / HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n";
            item->ResponseHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
            ++id;
        }
        // processEvents lets the tab switch and the ribbon update settle before a test acts.
        frame->MainTabs()->setCurrentIndex(mainTab);
        QCoreApplication::processEvents();
    }
    // Close does nothing without a frame, so TearDown after an explicit Close is harmless. Tests
    // read the profile right after Close.
    void Close() {
        if (!frame) return;
        frame->Shutdown();
        frame.reset();
    }
    // The frame goes before the base fixture's own cleanup runs.
    void TearDown() override {
        Close();
        ReportTest::TearDown();
    }
    // These accessors do no null checks and are valid only between Open and Close.
    CChartsDlg& Charts() { return *frame->ChartsView(); }
    ChartSettings& Chart() { return Charts().Settings(); }
    RibbonBar& Ribbon() { return *frame->Ribbon(); }
    QAction* Action(int id) { return frame->Commands()->Action(id); }
    // A style set as the profile holds it before the window starts.
    static void StoreChart(const char* key, int value) {
        // A default QSettings uses the application's settings store. The value must be written
        // before Open for the window to read it.
        QSettings().setValue(QStringLiteral("Settings/Charts/") + key, value);
    }

    // Opens the gallery's drop-down and clicks the item of style.
    void ClickGalleryItem(int gallery, int style) {
        // The drop-down is opened below the button, where its arrow would open it.
        QToolButton* button = Ribbon().Button(gallery);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        QListWidget* list = Ribbon().Gallery(gallery);
        // The list must be exposed before visualItemRect gives a clickable point.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        for (int i = 0; i < list->count(); ++i) {
            // Items are found by the style stored under Qt::UserRole, not by row, so gallery order
            // does not matter.
            if (list->item(i)->data(Qt::UserRole).toInt() != style) continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(i)).center());
            EXPECT_FALSE(button->menu()->isVisible()) << "a choice closes the gallery";
            return;
        }
        // Reached only when no item carries the style. ADD_FAILURE records the failure but lets
        // the test go on.
        ADD_FAILURE() << "no item of style " << style << " in gallery " << gallery;
    }
    void ClickCheck(int id) {
        // Check boxes are found by their "commandId" property, and the first match is clicked.
        for (QCheckBox* box : Ribbon().findChildren<QCheckBox*>())
            if (box->property("commandId").toInt() == id) {
                ASSERT_TRUE(box->isEnabled()) << id;
                // A real mouse press and release toggles the box as a user would, which emits its
                // click signals, unlike setChecked.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                return;
            }
        ADD_FAILURE() << "no check box " << id;
    }
    // The next entry of a ribbon combo box, chosen with the keyboard.
    void NextComboEntry(int id) {
        QComboBox* combo = Ribbon().Combo(id);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled()) << id;
        // With focus on a closed combo, Key_Down selects the next entry and emits the index
        // change. On the last entry nothing changes.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
    }
    void ClickSwatch(int selector, int32_t rgb) {
        const QString name = QStringLiteral("ColorSelector%1").arg(selector);
        // The colour grid is found by the object name ColorSelector followed by the selector's
        // command id.
        auto* grid = Ribbon().findChild<QWidget*>(name);
        ASSERT_NE(grid, nullptr);
        for (QToolButton* swatch : grid->findChildren<QToolButton*>())
            if (swatch->property("chartColor").toInt() == rgb) {
                swatch->click();
                return;
            }
        ADD_FAILURE() << "no swatch " << std::hex << rgb;
    }
    // Chooses the style in the gallery that offers it.
    void ChooseStyle(int style) {
        // The first gallery that lists the style is used. Returning the void call ends both loops.
        for (const ChartGalleryInfo& gallery : ChartGalleries())
            for (const ChartGalleryItem& item : gallery.items)
                if (item.style == style) return ClickGalleryItem(gallery.id, style);
        ADD_FAILURE() << "no gallery offers style " << style;
    }
    QStringList ComboTexts(int id) {
        QStringList texts;
        QComboBox* combo = Ribbon().Combo(id);
        // A missing combo yields an empty list rather than a crash.
        for (int i = 0; combo && i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }

    // frame is declared after settings, so it is destroyed first if Close did not already reset
    // it.
    AppSettings settings;
    std::unique_ptr<CMainFrame> frame;
};

// Each case sets its field, chooses its style through the ribbon, acts, and expects the new value
// and a redraw. Then the profile is checked against what the window last showed.
TEST_F(RibbonTest, DiagramsCommandsChangeTheChartSettingsAndTheChangeIsKept) {
    const struct {
        const char* name;
        int style;  // the style in use before
        std::function<void(RibbonTest&)> act;
        // A pointer to member lets one table address different int32 fields of ChartSettings.
        int32_t ChartSettings::*field;
        int32_t before, after;
    } cases[] = {
        {"pie gallery", 17, [](RibbonTest& t) { t.ClickGalleryItem(33344, 2); },
         &ChartSettings::ChartStyle, 17, 2},
        {"stacked gallery", 17, [](RibbonTest& t) { t.ClickGalleryItem(33347, 24); },
         &ChartSettings::ChartStyle, 17, 24},
        {"area gallery", 1, [](RibbonTest& t) { t.ClickGalleryItem(33348, 33); },
         &ChartSettings::ChartStyle, 1, 33},
        {"show legend", 1, [](RibbonTest& t) { t.ClickCheck(33337); }, &ChartSettings::ShowLegend,
         1, 0},
        {"show labels", 5, [](RibbonTest& t) { t.ClickCheck(33338); }, &ChartSettings::ShowLabels,
         1, 0},
        {"no scrolling", 17, [](RibbonTest& t) { t.ClickCheck(33340); },
         &ChartSettings::NoScrolling, 0, 1},
        {"x axis", 17, [](RibbonTest& t) { t.NextComboEntry(33341); }, &ChartSettings::X1, 2, 3},
        {"x2 axis", 21, [](RibbonTest& t) { t.NextComboEntry(33342); }, &ChartSettings::X2, 1, 2},
        {"y axis", 17, [](RibbonTest& t) { t.NextComboEntry(33343); }, &ChartSettings::Y1, 0, 1},
        {"background swatch", 3, [](RibbonTest& t) { t.ClickSwatch(33331, 0xFF0000); },
         &ChartSettings::ClrBackground, 0xFFFFFF, 0xFF0000},
        {"legend swatch", 24, [](RibbonTest& t) { t.ClickSwatch(33334, 0x0000FF); },
         &ChartSettings::ClrLegend, 0xFFFFFF, 0x0000FF},
        {"background automatic", 19,
         [](RibbonTest& t) {
             // The swatch first moves the background away from 0xFFFFFF, so the case shows the
             // automatic command setting it back rather than merely leaving it.
             t.ClickSwatch(33331, 0x339966);
             t.Action(33332)->trigger();
         },
         &ChartSettings::ClrBackground, 0xFFFFFF, 0xFFFFFF},
        {"legend more colors", 8,
         [](RibbonTest& t) {
             // The colour dialog seam is replaced by a stub that answers 0x123456 at once, so no
             // modal dialog opens.
             t.frame->Seams().ChooseColor = [](const QColor&, QWidget*) {
                 return std::optional<QColor>(QColor(0x12, 0x34, 0x56));
             };
             t.Action(33336)->trigger();
         },
         &ChartSettings::ClrLegend, 0xFFFFFF, 0x123456},
    };
    // One window for every case: each starts from its field's value before and its style, the
    // style chosen in its gallery as a user chooses it.
    QSettings().clear();
    // One window for all cases, so each case starts from whatever the previous ones left.
    Open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is written directly before the style change. The assert after it shows that
        // choosing the style does not reset the field.
        Chart().*c.field = c.before;
        ChooseStyle(c.style);
        ASSERT_EQ(Chart().ChartStyle, c.style);
        ASSERT_EQ(Chart().*c.field, c.before);
        ASSERT_NE(Charts().Chart(), nullptr) << "the transactions are drawn";
        // The draw count is taken after the style change, so only a redraw caused by the action
        // can raise it.
        const int draws = Charts().DrawCount();
        c.act(*this);
        EXPECT_EQ(Chart().*c.field, c.after);
        EXPECT_GT(Charts().DrawCount(), draws) << "the chart is drawn again";
    }
    // What the cases left in the window is what the profile keeps once the window is gone.
    std::vector<std::pair<int32_t ChartSettings::*, int32_t>> shown;
    // Values are read after all cases, because later cases overwrite earlier ones. ChartStyle ends
    // at 8 from the last case, not 2 from the pie case. ClrBackground ends at 0xFFFFFF, not
    // 0xFF0000.
    for (const auto& c : cases) shown.emplace_back(c.field, Chart().*c.field);
    Close();
    // A fresh ChartSettings loaded after Close must hold those last values.
    ChartSettings kept;
    kept.Load();
    for (const auto& [field, value] : shown) EXPECT_EQ(kept.*field, value) << "kept in the profile";
}

TEST_F(RibbonTest, ChartDataCombosOfferWhatTheStyleGroupsBy) {
    // The stored values are positions in the full list Domain, Content Type, Status Code, Method,
    // Time, and not rows of the combo. So X1 3 shows "Method", and Y1 2 shows "Avg Speed".
    StoreChart("ChartStyle", 1);
    StoreChart("X1", 3);  // Method
    StoreChart("Y1", 2);
    Open(3);
    EXPECT_EQ(ComboTexts(33341),
              QStringList({"Domain", "Content Type", "Status Code", "Method"}));
    EXPECT_EQ(Ribbon().Combo(33341)->currentText(), "Method");
    // With style 1 the second axis offers nothing and is disabled.
    EXPECT_TRUE(ComboTexts(33342).isEmpty());
    EXPECT_FALSE(Ribbon().Combo(33342)->isEnabled());
    EXPECT_EQ(Ribbon().Combo(33343)->currentText(), "Avg Speed");

    // Stacked bars group by domain only: Method is not offered, so the first entry is taken.
    ClickGalleryItem(33347, 21);
    EXPECT_EQ(ComboTexts(33341), QStringList({"Domain"}));
    // The stored X1 of 3 is not offered any more, so the first entry, Domain (0), is taken.
    EXPECT_EQ(Chart().X1, 0);
    EXPECT_EQ(ComboTexts(33342), QStringList({"Content Type", "Status Code", "Method"}));
    EXPECT_TRUE(Ribbon().Combo(33342)->isEnabled());
    // X2 is 1 (Content Type) even though Content Type is row 0 of its combo, which confirms that
    // the values are not combo rows.
    EXPECT_EQ(Chart().X2, 1);
    EXPECT_EQ(Chart().Y1, 2) << "the figure is still offered and stays";

    // An area chart leaves only the time and the data size to choose.
    ClickGalleryItem(33348, 31);
    EXPECT_EQ(ComboTexts(33341), QStringList({"Time"}));
    EXPECT_EQ(ComboTexts(33343), QStringList({"Data Size"}));
    // Time is value 4 and Data Size is Y1 value 1, in the same full-list numbering.
    EXPECT_EQ(Chart().X1, 4);
    EXPECT_EQ(Chart().Y1, 1);
    EXPECT_FALSE(Ribbon().Combo(33342)->isEnabled());
}

TEST_F(RibbonTest, EmptyChartDataListsSelectNothingAndTheChartShowsItsEmptyState) {
    // With style 45 every data combo stays empty.
    StoreChart("ChartStyle", 45);  // no family: nothing is offered
    StoreChart("X1", 3);
    StoreChart("X2", 2);
    StoreChart("Y1", 2);
    Open(3);
    for (int id : {33341, 33342, 33343}) {
        EXPECT_EQ(Ribbon().Combo(id)->count(), 0) << id;
        // Index -1 means no selection, so no entry is read back into the settings.
        EXPECT_EQ(Ribbon().Combo(id)->currentIndex(), -1) << id;
    }
    // Nothing selected leaves the stored choices as they were (a first entry taken from an
    // empty list would have read past it).
    EXPECT_EQ(Chart().X1, 3);
    EXPECT_EQ(Chart().X2, 2);
    EXPECT_EQ(Chart().Y1, 2);
    EXPECT_EQ(Charts().Chart(), nullptr);
    // Refresh with nothing selected still draws no chart.
    Action(33356)->trigger();  // Refresh
    EXPECT_EQ(Charts().Chart(), nullptr);
    // Triggering the X axis command reads all three boxes. Empty boxes give X1 0, X2 1 and Y1 0,
    // yet the chart stays absent.
    Action(33341)->trigger();  // reading the empty boxes takes their fallbacks
    EXPECT_EQ(Chart().X1, 0);
    EXPECT_EQ(Chart().X2, 1);
    EXPECT_EQ(Chart().Y1, 0);
    EXPECT_EQ(Charts().Chart(), nullptr);
}

TEST_F(RibbonTest, FiltersAndRefreshRebuildTheChart) {
    StoreChart("ChartStyle", 16);
    StoreChart("X1", 0);
    Open(3);
    // The two a.test items give a single label.
    ASSERT_EQ(Chart().Labels, (std::vector<std::string>{"a.test", "b.test"}));
    // The hook stands in for running the filter dialog. It selects b.test in the dialog's domain
    // box and returns false if that entry is missing.
    Charts().RunFilterDialog = [](CChartFiltersDlg& dialog) {
        QComboBox* domains = dialog.Box(3);
        const int b = domains->findText("b.test");
        if (b < 0) return false;
        domains->setCurrentIndex(b);
        return true;
    };
    // The filter command runs the hook, stores its choice and rebuilds the labels.
    Action(33355)->trigger();
    EXPECT_EQ(Charts().Filters().DomainFilter, "b.test");
    EXPECT_EQ(Chart().Labels, (std::vector<std::string>{"b.test"}));

    // Refresh takes in what arrived meanwhile.
    HttpItem* item = frame->Store().NewItem(9, Times(9000, 9500));
    item->Host = "sub.b.test";
    Action(33356)->trigger();
    EXPECT_EQ(Chart().Labels, (std::vector<std::string>{"b.test", "sub.b.test"}));
}

TEST_F(RibbonTest, SwitchesAndColourPopUpsAreEnabledForTheStylesTheyApplyTo) {
    const struct {
        int style;
        bool legend, labels, noScrolling, background, legendColor;
    } cases[] = {
        {1, true, true, false, false, false},    {3, true, true, false, true, true},
        {8, true, true, false, true, true},      {16, false, false, true, false, false},
        {18, false, false, true, true, false},   {21, true, false, true, false, false},
        {23, true, false, true, true, true},     {31, false, false, true, false, false},
        {33, false, false, true, true, false},
    };
    Open(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // The gallery follows from the style's range: below 5, 5–9, 10–19, 20–29, or 30 and up.
        // For example, style 18 falls in 10–19 and uses 33346.
        const int gallery = c.style < 5 ? 33344 : c.style < 10 ? 33345 : c.style < 20 ? 33346
                                                                : c.style < 30 ? 33347 : 33348;
        ClickGalleryItem(gallery, c.style);
        ASSERT_EQ(Chart().ChartStyle, c.style);
        EXPECT_EQ(Action(33337)->isEnabled(), c.legend);
        EXPECT_EQ(Action(33338)->isEnabled(), c.labels);
        EXPECT_EQ(Action(33340)->isEnabled(), c.noScrolling);
        EXPECT_EQ(Ribbon().Button(33330)->isEnabled(), c.background);
        EXPECT_EQ(Ribbon().Button(32805)->isEnabled(), c.legendColor);
        // A gallery either has no current item or exactly one selected item.
        EXPECT_TRUE(Ribbon().Gallery(gallery)->currentItem() == nullptr ||
                    Ribbon().Gallery(gallery)->selectedItems().size() == 1);
    }
}

// The colour and the style in use are the ones marked, also after a click on the swatch that
// is already in use (a checkable button unchecks itself on a click) and after a style change
// moves the selection from one gallery to another.
TEST_F(RibbonTest, TheColourAndTheStyleInUseAreTheOnesMarked) {
    StoreChart("ChartStyle", 3);
    Open(3);
    // Collects the colours of every checked swatch. The result is empty if the grid is not found.
    const auto checkedSwatches = [this](int selector) {
        std::vector<int> colours;
        auto* grid = Ribbon().findChild<QWidget*>(QStringLiteral("ColorSelector%1").arg(selector));
        if (grid == nullptr) return colours;
        for (QToolButton* swatch : grid->findChildren<QToolButton*>())
            if (swatch->isChecked()) colours.push_back(swatch->property("chartColor").toInt());
        return colours;
    };
    const auto selectedStyles = [this](int gallery) {
        std::vector<int> styles;
        for (QListWidgetItem* item : Ribbon().Gallery(gallery)->selectedItems())
            styles.push_back(item->data(Qt::UserRole).toInt());
        return styles;
    };
    ClickSwatch(33331, 0xFF0000);
    EXPECT_EQ(checkedSwatches(33331), std::vector<int>{0xFF0000});
    // A second click on the checked swatch must keep it checked and keep the colour.
    ClickSwatch(33331, 0xFF0000);
    EXPECT_EQ(Chart().ClrBackground, 0xFF0000);
    EXPECT_EQ(checkedSwatches(33331), std::vector<int>{0xFF0000}) << "clicked twice";
    // Choosing another swatch must uncheck the previous one, leaving exactly one checked.
    ClickSwatch(33331, 0x0000FF);
    EXPECT_EQ(checkedSwatches(33331), std::vector<int>{0x0000FF});

    ClickGalleryItem(33347, 24);
    EXPECT_EQ(selectedStyles(33347), std::vector<int>{24});
    // Choosing a style in a different gallery must clear the selection in the old one.
    ClickGalleryItem(33344, 2);
    EXPECT_EQ(selectedStyles(33344), std::vector<int>{2});
    EXPECT_TRUE(selectedStyles(33347).empty()) << "the style left this gallery";
}

TEST_F(RibbonTest, StoredColoursComeBackUnchangedThroughTheColourControls) {
    // Red and blue far apart, so a swap on the way shows.
    for (int32_t stored : {0x0000FF, 0xFF0000, 0x804020, 0x123456, 0x000000, 0xFFFFFF}) {
        SCOPED_TRACE(stored);
        // The profile is cleared on each pass, so only this pass's stored values are read.
        QSettings().clear();
        StoreChart("ChartStyle", 3);
        StoreChart("ClrBackground", stored);
        Open(3);
        QColor shown;
        // The stub records the colour the dialog would start at and answers it unchanged.
        frame->Seams().ChooseColor = [&shown](const QColor& initial, QWidget*) {
            shown = initial;
            return std::optional<QColor>(initial);  // OK without a change
        };
        Action(33333)->trigger();
        // QRgb reads the integer as 0xRRGGBB, so 0x0000FF must arrive as pure blue.
        EXPECT_EQ(shown, QColor(static_cast<QRgb>(stored))) << "the dialog starts at the colour";
        EXPECT_EQ(Chart().ClrBackground, stored);
        Close();
        // After Close the profile still holds exactly the stored integer.
        EXPECT_EQ(QSettings().value("Settings/Charts/ClrBackground").toInt(), stored);
    }
}

TEST_F(RibbonTest, CancelOfTheColourDialogChangesNothing) {
    StoreChart("ChartStyle", 4);
    StoreChart("ClrLegend", 0x336699);
    Open(3);
    // Qt's own dialog: the user picks another colour in it, then presses a button.
    auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The dialog's colour is changed before the button is pressed, so Cancel really has
            // something to discard.
            dialog->setCurrentColor(QColor(0xFF, 0x80, 0x00));
            EXPECT_TRUE(testsupport::ClickDialogButton(
                dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
        });
    };
    const int draws = Charts().DrawCount();
    answer(false);
    Action(33336)->trigger();
    EXPECT_EQ(Chart().ClrLegend, 0x336699);
    // Cancel must not redraw the chart.
    EXPECT_EQ(Charts().DrawCount(), draws) << "nothing to draw again";
    answer(true);
    Action(33336)->trigger();
    // OK takes the colour picked in the dialog: red 0xFF, green 0x80, blue 0x00 gives 0xFF8000.
    EXPECT_EQ(Chart().ClrLegend, 0xFF8000);
}

TEST_F(RibbonTest, ReportCommandsSetColumnsAndSortForTheNextRefreshAndKeepThem) {
    Open(2);
    // View 173 is the report control. Every later check on it needs the cast to succeed.
    auto* report = qobject_cast<CReportCtrl*>(frame->MainView(173));
    ASSERT_NE(report, nullptr);
    const struct {
        int id;
        const char* key;  // in the profile's "Settings/Reports"
        int before, after;
    } cases[] = {
        {32870, "ID", 1, 0},         {32871, "URL", 0, 1},      {32873, "User", 0, 1},
        {32877, "Offset", 0, 1},     {32881, "Version", 0, 1},  {32905, "Sorting", 0, 2},
        {32936, "Sorting", 2, 3},    {32937, "Sorting", 3, 4},  {32915, "Sorting", 4, 12},
        {32918, "Sorting", 12, 15},  {32923, "Sorting", 15, 18}, {32903, "Sorting", 18, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const bool sort = std::string(c.key) == "Sorting";
        // Column commands map to column types by offset. For example, 32870 gives 1 (ID) and 32871
        // gives 2 (URL), matching the ColumnFlag checks after reopening.
        const int type = c.id - 32869;
        // The sort cases chain: each one's before value is the previous one's after value, ending
        // at 0 with 32903.
        EXPECT_EQ(sort ? CReportCtrl::SortType() : int(report->ColumnFlag(type)), c.before);
        // Column actions are checked exactly when the column is on. Sort actions are unchecked
        // before their trigger and checked after it.
        EXPECT_EQ(Action(c.id)->isChecked(), !sort && c.before);
        ASSERT_TRUE(Action(c.id)->isEnabled());
        Action(c.id)->trigger();
        EXPECT_EQ(sort ? CReportCtrl::SortType() : int(report->ColumnFlag(type)), c.after);
        EXPECT_EQ(Action(c.id)->isChecked(), sort || c.after != 0);
        // Each choice is written to the profile at once, not only at Close.
        EXPECT_EQ(QSettings().value(QStringLiteral("Settings/Reports/") + c.key).toInt(),
                  c.after);
    }
    // The four size entries have no order of their own.
    for (int id : {32919, 32920, 32924, 32925}) EXPECT_FALSE(Action(id)->isEnabled()) << id;

    // The page changes only at Refresh: the URL column came on above.
    EXPECT_EQ(ShownText(*report).indexOf("http://a.test/"), -1);
    Action(32931)->trigger();
    EXPECT_NE(ShownText(*report).indexOf("http://a.test/"), -1);

    // A new window starts with the kept choices.
    Close();
    // The sort type is read through a static call on CReportCtrl, so it is reset here. After
    // reopening, the checked state must then come from the profile rather than the value left in
    // memory.
    SetReportSortType(REPORT_SORT_NONE);
    Open(2);
    report = qobject_cast<CReportCtrl*>(frame->MainView(173));
    EXPECT_TRUE(report->ColumnFlag(2));
    EXPECT_FALSE(report->ColumnFlag(1));
    EXPECT_TRUE(Action(32871)->isChecked());
    EXPECT_FALSE(Action(32870)->isChecked());
    EXPECT_TRUE(Action(32903)->isChecked());
}

TEST_F(RibbonTest, PrintPreviewAndExportCommandsReachTheReport) {
    Open(2);
    // The print commands open the print and the preview dialog over the report.
    for (int id : {32860, 32861, 32862}) {
        SCOPED_TRACE(id);
        QString shown;
        // The timer records the class of whichever modal dialog opens and closes it. shown stays
        // empty if none opens.
        QTimer::singleShot(0, [&shown] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            shown = QString::fromUtf8(dialog->metaObject()->className());
            dialog->close();
        });
        Action(id)->trigger();
        EXPECT_EQ(shown, id == 32862 ? "ReportPreviewDialog" : "QPrintDialog");
    }
    // The exports write where the save dialog answers; the workbook is then opened.
    const struct {
        int id;
        const char* file;
        const char* starts;
    } exports[] = {{32863, "split.html", "<"},
                   {32864, "r.html", "<"},
                   {32865, "r.tsv", "#\t"},
                   {32867, "r.xlsx", "PK"}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.id);
        // The stub answers the save dialog with this path.
        m_user->SavePath = Out(e.file);
        Action(e.id)->trigger();
        const std::string bytes = ReadFileBytes(Out(e.file));
        ASSERT_FALSE(bytes.empty());
        // HTML starts with "<" and the TSV with "#" and a tab. The xlsx file is a ZIP package,
        // hence "PK".
        EXPECT_EQ(bytes.substr(0, std::strlen(e.starts)), e.starts);
        // The workbook is compressed; the text files show the rows.
        if (e.id != 32867) {
            EXPECT_NE(bytes.find("a.test"), std::string::npos);
        }
    }
    // Only the workbook export opens its file afterwards, and no export shows a message.
    ASSERT_EQ(m_user->Opened.size(), 1u);
    EXPECT_EQ(m_user->Opened[0], Out("r.xlsx"));
    EXPECT_TRUE(m_user->Messages.empty());
}

TEST_F(RibbonTest, CustomHeaderCombosOfTheRibbonChooseTheReportColumns) {
    Open(2);
    auto* report = qobject_cast<CReportCtrl*>(frame->MainView(173));
    ASSERT_NE(report, nullptr);
    QComboBox* request2 = Ribbon().Combo(32883);
    ASSERT_NE(request2, nullptr);
    EXPECT_TRUE(request2->isEnabled());
    // The custom-header combo starts at "None".
    EXPECT_EQ(request2->currentText(), "None");
    const int host = request2->findText("Host");
    ASSERT_GE(host, 0) << "the capture's request header names are offered";
    // Setting the index in code is enough to change the report's custom header at once. The page
    // shows it only after Refresh.
    request2->setCurrentIndex(host);
    EXPECT_EQ(report->CustomHeader(1), "Host");
    Action(32931)->trigger();
    EXPECT_NE(ShownText(*report).indexOf("Request: Host"), -1);
}

}  // namespace
