// The pane framework: the dialog host, the dialog base's profile texts and theme, the rule list's
// clicks turned into rule operations with the document reaching the replay engine, and the
// frame making pane windows lazily and pushing the selection into visible panes only.
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>

#include "../platform/child_process.h"
#include "CaptureStore.h"
#include "FrameCapture.h"
#include "SettingsSender.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "pane/PaneBaseGridDlg.h"
#include "pane/PaneToolsBase.h"
#include "test_frame_support.h"

namespace {

// A dialog with one edit field whose text the profile keeps.
class TextDlg final : public CPaneBaseDlg {
public:
    void InitDialog() override {
        edit = new QLineEdit(this);
        edit->setProperty("controlId", 1040);
        ++inits;
    }
    QString GetRegistryKey() const override { return "Settings/TextPane"; }
    void ApplyColors() override { ++colorRuns; }
    void ShowItem(HttpItem* item) override { lastItem = item; }

    QLineEdit* edit = nullptr;
    int inits = 0;
    int colorRuns = 0;
    HttpItem* lastItem = reinterpret_cast<HttpItem*>(1);
};

TEST_F(FrameTest, HostCreatesItsDialogOnceFillsItAndForwards) {
    QWidget parent;
    parent.resize(300, 200);
    auto* host = new CPaneToolsBase<TextDlg>();
    EXPECT_EQ(host->GetWindow(), nullptr) << "no window before Create";
    EXPECT_EQ(host->Dialog.inits, 0);
    ASSERT_TRUE(host->Create(&parent, "Text", 1014));
    ASSERT_TRUE(host->Create(&parent, "Text", 1014));
    EXPECT_EQ(host->Dialog.inits, 1);
    EXPECT_EQ(host->GetWindow(), host);
    EXPECT_EQ(host->parentWidget(), &parent);
    EXPECT_EQ(host->property("controlId").toInt(), 1014);
    EXPECT_EQ(host->windowTitle(), "Text");
    parent.show();
    host->setGeometry(0, 0, 260, 170);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Dialog.geometry(), QRect(0, 0, 260, 170));
    host->resize(120, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Dialog.geometry(), QRect(0, 0, 120, 90));

    host->ShowItem(nullptr);
    EXPECT_EQ(host->Dialog.lastItem, nullptr);

    const int before = host->Dialog.colorRuns;
    host->ApplyTheme(7, 9);
    EXPECT_EQ(host->Dialog.ThemeStyle, 7);
    EXPECT_EQ(host->Dialog.ReportTheme, 9);
    EXPECT_EQ(host->Dialog.colorRuns, before + 1);
    EXPECT_EQ(host->Dialog.Background(), host->Dialog.palette().color(QPalette::Button));
    host->ApplyTheme(12, 4);
    EXPECT_EQ(host->Dialog.Background(), QColor(0xFFFFFF));
    EXPECT_EQ(host->Dialog.palette().color(QPalette::Window), QColor(0xFFFFFF));
}

TEST_F(FrameTest, ControlTextsRoundTripAndAnEmptyStoredTextChangesNothing) {
    CPaneToolsBase<TextDlg> host;
    ASSERT_TRUE(host.Create(nullptr, "Text", 1014));
    TextDlg& dlg = host.Dialog;
    dlg.edit->setText("http://example.com/a?b=1");
    dlg.SaveControlText(1040);
    EXPECT_EQ(QSettings().value("Settings/TextPane/1040").toString(), "http://example.com/a?b=1");

    dlg.edit->setText("typed since");
    dlg.RestoreControlText(1040);
    EXPECT_EQ(dlg.edit->text(), "http://example.com/a?b=1");

    for (const QVariant& stored : {QVariant(QString()), QVariant()}) {
        if (stored.isValid())
            QSettings().setValue("Settings/TextPane/1040", stored);
        else
            QSettings().remove("Settings/TextPane/1040");
        dlg.edit->setText("kept");
        dlg.RestoreControlText(1040);
        EXPECT_EQ(dlg.edit->text(), "kept");
    }
    // A control id the dialog does not have writes and changes nothing.
    dlg.SaveControlText(9999);
    EXPECT_FALSE(QSettings().contains("Settings/TextPane/9999"));
}

// ---------------------------------------------------------------------------------------------
// A rule pane whose editors are replaced by fixed answers, so the clicks can be driven without
// modal dialogs; everything else is the base's.
class FakeRulePane final : public CPaneBaseGridDlg {
public:
    using CPaneBaseGridDlg::CPaneBaseGridDlg;

    QString GetRegistryKey() const override { return "Settings/FakeRules"; }
    void CreateRuleFromItem(HttpItem* item) override {
        ++fromItem;
        (void)item;
    }
    void AddRule() override {
        ++adds;
        if (!confirm) return;
        HighlightRule rule;
        rule.Name = "Rule " + std::to_string(m_settings.Highlights.size() + 1);
        m_settings.Highlights.push_back(rule);
        AddRow(rule);
    }
    void EditRule(int index) override {
        ++edits;
        if (!confirm) return;
        m_settings.Highlights.at(index).Name += " edited";
        UpdateRow(m_settings.Highlights.at(index), index);
    }
    void DeleteRule(int index) override {
        m_settings.Highlights.erase(m_settings.Highlights.begin() + index);
        RemoveRow(index);
    }
    void EnableRule(int index, bool enabled) override {
        m_settings.Highlights.at(index).Enabled = enabled ? 1 : 0;
    }
    void LoadRules() override {
        for (const HighlightRule& rule : m_settings.Highlights) AddRow(rule);
    }

    bool confirm = true;
    int adds = 0, edits = 0, fromItem = 0;
};

class RulePaneTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The settings folder the pane creates before each send.
        qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
        host = std::make_unique<CPaneToolsBase<FakeRulePane>>(m_settings, [this] { ++statusRuns; });
        ASSERT_TRUE(host->Create(nullptr, "Highlighting", 1011));
        host->resize(420, 300);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    FakeRulePane& Pane() { return host->Dialog; }
    QWidget* Viewport() { return Pane().List()->viewport(); }
    void ClickButton(QTreeWidgetItem* row, int button) {
        const QRect r = Pane().List()->ButtonRect(row, button);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, r.center());
    }
    QPoint CellCenter(QTreeWidgetItem* row, int column) {
        const QHeaderView* header = Pane().List()->header();
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                      Pane().List()->visualItemRect(row).center().y());
    }
    // What a user's double click delivers: press, release, double-click, release.
    void DoubleClick(QPoint pos) {
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, pos);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& r : m_settings.Highlights) names.push_back(r.Name);
        return names;
    }

    std::unique_ptr<CPaneToolsBase<FakeRulePane>> host;
    int statusRuns = 0;
};

TEST_F(RulePaneTest, ListShowsTheAddRowAboveOneRowPerRuleInListOrder) {
    m_settings.Highlights.resize(2);
    m_settings.Highlights[0].Name = "first";
    m_settings.Highlights[1].Name = "second";
    m_settings.Highlights[1].Enabled = 0;
    // Shown again: the list follows the document as it is now.
    host->hide();
    host->show();
    RuleListWidget* list = Pane().List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(1), "Name");
    EXPECT_EQ(list->header()->sectionSize(0), 18);
    EXPECT_EQ(list->header()->sectionSize(2), 36);
    EXPECT_FALSE(list->header()->sectionsMovable());
    EXPECT_FALSE(list->isSortingEnabled());
    QTreeWidgetItem* add = Pane().AddRowItem();
    EXPECT_EQ(list->topLevelItem(0), add);
    EXPECT_FALSE(add->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(list->ButtonRect(add, 1).isEmpty()) << "the add row has one button";
    ASSERT_EQ(Pane().RuleRowCount(), 2);
    EXPECT_EQ(Pane().RuleRow(0)->text(1), "first");
    EXPECT_EQ(Pane().RuleRow(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(Pane().RuleRow(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->ButtonRect(Pane().RuleRow(1), 1).size(), QSize(16, 16));
    // Rows that do not exist are left alone.
    HighlightRule ghost;
    ghost.Name = "ghost";
    Pane().UpdateRow(ghost, 2);
    Pane().UpdateRow(ghost, -1);
    Pane().RemoveRow(5);
    EXPECT_EQ(Pane().RuleRowCount(), 2);
    EXPECT_EQ(Pane().RuleRow(1)->text(1), "second");
}

TEST_F(RulePaneTest, ClicksEndWithTheDocumentTheEngineReceivedAndWrote) {
    setenv("TW_KOBJ_NAMESPACE", ("pane-rules-" + std::to_string(getpid())).c_str(), 1);
    const std::filesystem::path engineDir = m_profileDir.path().toStdString() + "/engine";
    ChildProcess engine(
        {TW_REPLAY_PATH, "--stay", "--print", "--settings-dir", engineDir.string()});
    ASSERT_EQ(engine.ReadLine(20000).rfind("engine: ready", 0), 0u);

    // Each step waits for its document, so the documents cannot overtake each other.
    auto received = [&engine]() -> std::string {
        for (int i = 0; i < 100; ++i) {
            const std::string line = engine.ReadLine(20000);
            if (line.empty()) return "(nothing received)";
            if (line.rfind("settings: ", 0) == 0 && line != "settings: end") break;
        }
        std::string body;
        for (std::string l; (l = engine.ReadLine(20000)) != "settings: end";) {
            if (l.empty() && !engine.started()) return "(engine gone)";
            body += l + "\n";
        }
        if (!body.empty()) body.pop_back();
        return body;
    };

    ClickButton(Pane().AddRowItem(), 0);
    EXPECT_EQ(received(), m_settings.ToXmlString());
    ClickButton(Pane().AddRowItem(), 0);
    EXPECT_EQ(received(), m_settings.ToXmlString());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rule 1", "Rule 2"}));

    ClickButton(Pane().RuleRow(0), 0);  // edit
    EXPECT_EQ(received(), m_settings.ToXmlString());
    EXPECT_EQ(Pane().RuleRow(0)->text(1), "Rule 1 edited");

    // The check box of the second rule: only that rule is disabled.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CellCenter(Pane().RuleRow(1), 0));
    EXPECT_EQ(received(), m_settings.ToXmlString());
    EXPECT_EQ(m_settings.Highlights[0].Enabled, 1);
    EXPECT_EQ(m_settings.Highlights[1].Enabled, 0);

    ClickButton(Pane().RuleRow(0), 1);  // delete the first
    const std::string last = received();
    EXPECT_EQ(last, m_settings.ToXmlString());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rule 2"}));
    ASSERT_EQ(Pane().RuleRowCount(), 1);
    EXPECT_EQ(Pane().RuleRow(0)->text(1), "Rule 2");
    EXPECT_EQ(Pane().RuleRow(0)->checkState(0), Qt::Unchecked);

    // What the engine keeps is the last document: one disabled rule named "Rule 2".
    EXPECT_EQ(testsupport::ReadFile(engineDir / "settings.xml"), last);
    AppSettings reloaded;
    reloaded.LoadFromFile((engineDir / "settings.xml").string());
    ASSERT_EQ(reloaded.Highlights.size(), 1u);
    EXPECT_EQ(reloaded.Highlights[0].Name, "Rule 2");
    EXPECT_EQ(reloaded.Highlights[0].Enabled, 0);
    EXPECT_EQ(statusRuns, 5) << "every change refreshes the status bar";
    engine.Signal(SIGTERM);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(RulePaneTest, ClicksThatMustDoNothingAndOnesThatSendUnchanged) {
    // Counts the documents instead of writing them to a channel.
    static std::atomic<int> written{0};
    written = 0;
    SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL {
        ++written;
        return TRUE;
    });
    // Once the sender is done with the queue, a surplus document would be counted too.
    auto sent = [](int expected) {
        PumpUntil([&] { return written.load() >= expected; }, 10000);
        EXPECT_TRUE(WaitForSettingsSender(30000));
        return written.load();
    };
    m_settings.Highlights.resize(1);
    m_settings.Highlights[0].Name = "only";
    host->hide();
    host->show();

    // The name cell: no change to Enabled, nothing sent.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CellCenter(Pane().RuleRow(0), 1));
    // The add row's name cell, clicked and double-clicked: nothing opens.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, CellCenter(Pane().AddRowItem(), 1));
    DoubleClick(CellCenter(Pane().AddRowItem(), 1));
    EXPECT_EQ(m_settings.Highlights[0].Enabled, 1);
    EXPECT_EQ(Pane().adds + Pane().edits, 0);
    EXPECT_EQ(sent(0), 0);

    // A cancelled editor still sends the (unchanged) document once.
    Pane().confirm = false;
    DoubleClick(CellCenter(Pane().RuleRow(0), 1));
    EXPECT_EQ(Pane().edits, 1);
    EXPECT_EQ(sent(1), 1);
    ClickButton(Pane().AddRowItem(), 0);
    EXPECT_EQ(Pane().adds, 1);
    EXPECT_EQ(sent(2), 2);

    // A double click on a button presses it once and opens no editor: with two rules, a second
    // press would delete the rule that moved up, and the double click would edit it.
    Pane().confirm = true;
    ClickButton(Pane().AddRowItem(), 0);
    ASSERT_EQ(Names(), (std::vector<std::string>{"only", "Rule 2"}));
    // A document still queued when a newer one comes is skipped, so the add must have gone out
    // before the press below sends the next one, or the count would depend on the sender's pace.
    EXPECT_EQ(sent(3), 3);
    DoubleClick(Pane().List()->ButtonRect(Pane().RuleRow(0), 1).center());
    EXPECT_EQ(Names(), std::vector<std::string>{"Rule 2"});
    EXPECT_EQ(Pane().edits, 1);
    EXPECT_EQ(sent(4), 4);

    // Enter and Escape inside the pane neither close nor hide it.
    Pane().List()->setFocus();
    QTest::keyClick(Pane().List(), Qt::Key_Escape);
    QTest::keyClick(Pane().List(), Qt::Key_Return);
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(Pane().isVisible());

    // A rule from a transaction sends once; with no transaction nothing happens.
    HttpItem item;
    item.Method = "GET";
    host->ShowItem(&item);
    host->ShowItem(nullptr);
    EXPECT_EQ(Pane().fromItem, 1);
    EXPECT_EQ(sent(5), 5);
    SetSettingsRecordWriter(nullptr);
}

// ---------------------------------------------------------------------------------------------
// A selection pane that records what it was given, by id: it never keeps the pointer.
class RecordingPane final : public CPaneWindow {
public:
    explicit RecordingPane(std::map<int, std::vector<std::string>>& log) : m_log(log) {}
    void ShowItem(HttpItem* item) override {
        m_log[PaneId()].push_back(item ? std::to_string(item->Id) : "null");
    }
    void ShowItems(const std::vector<HttpItem*>& items) override {
        m_log[PaneId()].push_back("items:" + std::to_string(items.size()));
    }

private:
    std::map<int, std::vector<std::string>>& m_log;
};

TEST_F(FrameTest, PaneWindowsAreMadeWhenFirstShownAndOnlyVisibleOnesFollowTheSelection) {
    std::map<int, std::vector<std::string>> log;
    std::vector<int> made;
    FrameViews views;
    views.pane = [&](int id) -> CPaneBase* {
        made.push_back(id);
        return new RecordingPane(log);
    };
    auto frame = MakeFrame(std::move(views));
    EXPECT_TRUE(made.empty()) << "nothing is made before the frame is shown";
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The default layout shows the details panes and the Summary, with the charts behind it.
    ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1002)->HasWindow(); }));
    for (int id : {1002, 1003, 1004})
        EXPECT_NE(std::find(made.begin(), made.end(), id), made.end()) << id;
    for (int id : {1006, 1011, 1014}) {
        EXPECT_EQ(std::find(made.begin(), made.end(), id), made.end()) << id;
        EXPECT_FALSE(frame->Pane(id)->HasWindow()) << id;
    }
    EXPECT_EQ(frame->Pane(1002)->widget()->windowTitle(), "Request");

    // Two transactions in the store and the grid, the first selected.
    CaptureStore& store = frame->Store();
    TransactionTimes times;
    times.ConnectStart = 1000;
    for (uint32_t id : {7u, 8u})
        store.OnRequestHeader(id, "u", "app", 1, 1, "1.2.3.4:80",
                              "http://a.b/" + std::to_string(id),
                              "GET /x HTTP/1.1\r\nHost: a.b\r\n\r\n", 0, 0, times);
    ASSERT_TRUE(PumpUntil(
        [&] { return store.PendingNewCount() == 0 && !frame->Capture()->PlacingRows(); }));
    log.clear();
    frame->StreamGrid()->SelectItem(7, false);
    ASSERT_TRUE(PumpUntil([&] { return !log[1002].empty(); }));
    EXPECT_EQ(log[1002], std::vector<std::string>{"7"});
    EXPECT_EQ(log[1003], std::vector<std::string>{"7"});
    EXPECT_EQ(log[1004], std::vector<std::string>{"7"});
    EXPECT_TRUE(log[1006].empty());

    // Hide the Response pane: it gets no selection any more, only lets go of what it showed,
    // while the others follow.
    frame->Pane(1003)->close();
    log.clear();
    frame->StreamGrid()->SelectItems({7, 8});
    ASSERT_TRUE(PumpUntil([&] { return !log[1002].empty(); }));
    EXPECT_EQ(log[1002], std::vector<std::string>{"items:2"});
    EXPECT_EQ(log[1003], std::vector<std::string>{"null"});

    // Clearing reaches every pane that has a window, hidden ones first of all, before any item
    // is freed; afterwards every pane gets the empty selection.
    log.clear();
    store.ClearAllItems();
    EXPECT_EQ(log[1003], (std::vector<std::string>{"null", "null"}));
    EXPECT_EQ(log[1002], (std::vector<std::string>{"null", "null"}));

    // Shown again, the pane catches up with the selection at once.
    frame->StreamGrid()->SelectItem(8, false);
    log.clear();
    frame->Pane(1003)->show();
    ASSERT_TRUE(PumpUntil([&] { return !log[1003].empty(); }));

    // The first showing of a chart pane makes it, and it fills at once.
    frame->Pane(1006)->raise();
    ASSERT_TRUE(PumpUntil([&] { return frame->Pane(1006)->HasWindow() && !log[1006].empty(); }));
    EXPECT_EQ(std::count(made.begin(), made.end(), 1006), 1);
    frame->close();
}

TEST_F(FrameTest, PanesFollowTheThemeSwitchAndAreMadeInTheThemeInUse) {
    std::vector<CPaneToolsBase<TextDlg>*> hosts;
    FrameViews views;
    views.pane = [&](int id) -> CPaneBase* {
        if (id != 1006 && id != 1002) return nullptr;
        hosts.push_back(new CPaneToolsBase<TextDlg>());
        return hosts.back();
    };
    auto frame = MakeFrame(std::move(views));
    frame->ApplyTheme(FrameId::CmdThemeBlack);
    frame->show();
    ASSERT_TRUE(PumpUntil([&] { return !hosts.empty(); }));
    EXPECT_EQ(hosts[0]->Dialog.ThemeStyle, 7);
    EXPECT_EQ(hosts[0]->Dialog.ReportTheme, 9);
    frame->ApplyTheme(FrameId::CmdThemeWhite);
    EXPECT_EQ(hosts[0]->Dialog.ThemeStyle, 12);
    EXPECT_EQ(hosts[0]->Dialog.ReportTheme, 4);
    EXPECT_EQ(hosts[0]->Dialog.Background(), QColor(0xFFFFFF));
    frame->close();
}

}  // namespace
