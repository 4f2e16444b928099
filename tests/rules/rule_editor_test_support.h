// Driving a rule editor that a pane runs modally: wait for it to open, act on it as a user does,
// and close it whatever happened, so that a failing check cannot leave the modal loop waiting.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../support/qt_test_support.h"
#include "RuleGrid.h"
#include "SettingsSender.h"
#include "ToolsRuleDialog.h"
#include "app_test_support.h"
#include "features/RulePanes.h"
#include "frame/MainFrame.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"
#include "pane/PaneToolsBase.h"
#include "test_frame_support.h"

namespace ruletest {

// Runs `act` on the editor once it is the modal dialog on show, then rejects it if it is still
// open. `opened` (optional) tells whether it ever opened. The timer deletes itself once the
// editor opened; a test that expects no editor deletes it.
template <class Editor>
QTimer* WhenEditorOpens(std::function<void(Editor*)> act, bool* opened = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, opened] {
        auto* editor = qobject_cast<Editor*>(QApplication::activeModalWidget());
        if (!editor) return;
        timer->stop();
        timer->deleteLater();
        if (opened) *opened = true;
        act(editor);
        if (editor->isVisible()) editor->reject();
    });
    timer->start();
    return timer;
}

inline void ClickOk(CToolsRuleDialog* editor) {
    ASSERT_TRUE(testsupport::ClickDialogButton(editor, QDialogButtonBox::Ok));
}

// Types a text into a grid cell (the Regex cell unless another column is named) as a user does:
// open the cell's editor, type, confirm.
inline void TypeInCell(RuleGridWidget* grid, int row, const QString& text, int column = 0) {
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor) editor = qobject_cast<QLineEdit*>(grid->window()->focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);  // an empty text clears the cell
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Editors on show without a modal loop, with the messages they show answered by a fake.
class RuleEditorTest : public FrameTest {
protected:
    // Loads the fields set before into the controls and shows the editor.
    void Open(CToolsRuleDialog& editor) {
        editor.InitDialog();
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    apptest::FakePrompter prompter;
};

// A rule pane of its own, on show, over the fixture's settings document; the documents it sends
// are accepted without a channel.
template <class Dlg>
class RulePaneTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
        SetSettingsRecordWriter([](int, const void*, DWORD) -> BOOL { return TRUE; });
        host = std::make_unique<CPaneToolsBase<Dlg>>(m_settings, [] {});
        ASSERT_TRUE(host->Create(nullptr, "Rules", Dlg::kPaneId));
        host->resize(420, 300);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override {
        // The pane's documents are written by the process's sender thread: only once it is
        // done with them may the real writer come back.
        EXPECT_TRUE(WaitForSettingsSender(30000));
        SetSettingsRecordWriter(nullptr);
    }
    Dlg& Pane() { return host->Dialog; }
    // Clicks button 0 (edit, or add on the add row) or 1 (delete) of a row of the rule list.
    void ClickButton(QTreeWidgetItem* row, int button) {
        const QRect r = Pane().List()->ButtonRect(row, button);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(Pane().List()->viewport(), Qt::LeftButton, {}, r.center());
    }

    apptest::FakePrompter prompter;
    std::unique_ptr<CPaneToolsBase<Dlg>> host;
};

#ifdef TW_REPLAY_PATH
// The main window reading the replay engine as a second process: the engine loops one capture in
// a namespace of the test's own and keeps its settings.xml in engineDir. Start both with
// ASSERT_NO_FATAL_FAILURE(StartEngineAndFrame(...)); they are stopped when the test ends.
class RuleEngineTest : public FrameTest {
protected:
    void StartEngineAndFrame(const std::string& har, const std::string& name) {
        setenv("TW_KOBJ_NAMESPACE", (name + "-" + std::to_string(getpid())).c_str(), 1);
        qputenv("PROGRAMDATA", m_profileDir.path().toUtf8());
        RegisterRulePanes();
        engineDir = m_profileDir.path().toStdString() + "/engine";
        engine = std::make_unique<ChildProcess>(
            std::vector<std::string>{TW_REPLAY_PATH, "--har", har, "--loop", "--rate", "200",
                                     "--print", "--settings-dir", engineDir.string()});
        ASSERT_EQ(engine->ReadLine(20000).rfind("engine: ready", 0), 0u);
        frame = MakeFrame();
        frame->resize(1400, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        if (!engine) return;
        engine->Signal(SIGTERM);
        EXPECT_EQ(engine->Wait(), 0);
    }
    // The rule pane that the command opens, once it is on show; null when it does not come.
    template <class Dlg>
    CPaneToolsBase<Dlg>* OpenRulePane(int command) {
        frame->Commands()->Action(command)->trigger();
        DockPane* dock = frame->Pane(Dlg::kPaneId);
        if (!dock || !PumpUntil([&] { return dock->HasWindow() && dock->isVisible(); }))
            return nullptr;
        return dynamic_cast<CPaneToolsBase<Dlg>*>(dock->widget());
    }
    // Clicks button 0 (edit, or add on the add row) or 1 (delete) of a row of a pane's list.
    static void ClickRuleButton(CPaneBaseGridDlg& pane, QTreeWidgetItem* row, int button) {
        const QRect r = pane.List()->ButtonRect(row, button);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(pane.List()->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::filesystem::path engineDir;
    std::unique_ptr<ChildProcess> engine;
    std::unique_ptr<CMainFrame> frame;
};
#endif

}  // namespace ruletest
