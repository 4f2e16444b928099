// Driving a rule editor that a pane runs modally: wait for it to open, act on it as a user does,
// and close it whatever happened, so that a failing check cannot leave the modal loop waiting.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>

#include "../support/qt_test_support.h"
#include "RuleGrid.h"
#include "SettingsSender.h"
#include "ToolsRuleDialog.h"
#include "app_test_support.h"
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

// Types a text into a grid's Regex cell as a user does: open the cell's editor, type, confirm.
inline void TypeInCell(RuleGridWidget* grid, int row, const QString& text) {
    grid->setCurrentCell(row, 0);
    grid->editItem(grid->item(row, 0));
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
        // The pane's documents go out on detached sender threads. One still starting when the
        // real writer is back would open the process's one settings channel outside any
        // engine's namespace, and an end-to-end test after this one would never reach its
        // engine.
        QTest::qWait(50);
        { const std::lock_guard<std::mutex> drained(SettingsSendLock); }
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

}  // namespace ruletest
