// Test-only tool: shows the main frame on the current display, lets it read traffic for a few
// seconds, then runs one search as a user would and saves a picture of the whole screen (the
// search dialogs are windows of their own).
// Usage: test_find_screenshot OUT.png SECONDS advanced|list|filter|text TEXT [SCOPE]
//   advanced: Advanced Search through its ribbon command, TEXT typed, Find pressed twice;
//             SCOPE is the "Find where" entry (0 headers and content, 1 headers, 2 content).
//   list:     Find in List the same way.
//   filter:   Quick Find (F7), then TEXT typed into the quick filter.
//   text:     the first row with a text body selected, the Find dialog of its content view
//             opened and TEXT found.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "../support/screenshot_tool_support.h"
#include "AppSettings.h"
#include "CaptureStore.h"
#include "HttpHelpers.h"
#include "find/FindCommands.h"
#include "find/FindTextDlg.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"
#include "pane/PaneHttpView.h"
#include "views/SyntaxEditor.h"

namespace {

using namespace FrameId;

// One character at a time, as typing does (QTest's key clicks know only ASCII).
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    for (QChar c : text) {
        edit->insert(QString(c));
        QCoreApplication::processEvents();
    }
}

void Wait(int ms) { testsupport::PumpFor(ms); }

bool SaveScreen(const QString& out) {
    Wait(400);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(out);
}

bool GridSearch(CMainFrame& frame, FindCommands& commands, bool advanced, const QString& text,
                int scope, const QString& out) {
    frame.Commands()->Action(advanced ? CmdAdvancedSearch : CmdFindInList)->trigger();
    CFindGridDlgBase* dialog = advanced ? static_cast<CFindGridDlgBase*>(commands.ContentDialog())
                                        : static_cast<CFindGridDlgBase*>(commands.FindDialog());
    if (dialog == nullptr) return false;
    if (advanced) dialog->FindWhere->setCurrentIndex(scope);
    // Beside the window's grid, so that both the dialog and the hit are in the picture.
    dialog->move(frame.geometry().right() - dialog->width() - 40, frame.geometry().top() + 160);
    Type(dialog->FindWhat, text);
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(dialog->FindButton, Qt::LeftButton);
        QDeadlineTimer limit(20000);
        while (dialog->Searching() && !limit.hasExpired()) Wait(20);
    }
    std::fprintf(stderr, "focused transaction %lld, longest slice %lld ms\n",
                 static_cast<long long>(frame.GetCurrentGrid()->GetFocusedItemId()),
                 static_cast<long long>(dialog->Task().LongestSliceMs()));
    return SaveScreen(out);
}

bool QuickFilter(CMainFrame& frame, const QString& text, const QString& out) {
    frame.Commands()->Action(CmdQuickFind)->trigger();
    CGridControl* grid = frame.GetCurrentGrid();
    Type(grid->QuickFilter->Edit, text);
    Wait(300);
    return SaveScreen(out);
}

bool TextFind(CMainFrame& frame, const QString& text, const QString& out) {
    CGridStream* grid = frame.StreamGrid();
    for (const HttpItem* item : frame.Store().Items()) {
        if (item->ResponseContent.empty() || !IsTextContent(item->ResponseContent)) continue;
        if (GetContentExtension("", item->ResponseHeader) != "html") continue;
        grid->SelectItem(item->Id, true);
        break;
    }
    Wait(600);
    auto* response = frame.findChild<CPaneHttpView*>(QString(), Qt::FindChildrenRecursively);
    for (CPaneHttpView* pane : frame.findChildren<CPaneHttpView*>()) {
        if (pane->PaneKind != 1) response = pane;
    }
    if (response == nullptr || response->ContentEditor == nullptr) {
        std::fprintf(stderr, "no response pane\n");
        return false;
    }
    for (int i = 0; i < response->TabControl->count(); ++i) {
        if (response->TabControl->tabText(i).remove('&') != "Content") continue;
        QTabBar* bar = response->TabControl->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
    }
    Wait(600);
    CSyntaxEditor* editor = response->ContentEditor;
    editor->OnCommand(CSyntaxEditor::CmdFind);
    auto* dialog = editor->findChild<CFindTextDlg*>();
    if (dialog == nullptr) return false;
    dialog->move(frame.geometry().center() - QPoint(dialog->width() / 2, 0));
    dialog->FindWhat->setText(text);
    QTest::mouseClick(dialog->FindButton, Qt::LeftButton);
    QTest::mouseClick(dialog->FindButton, Qt::LeftButton);
    return SaveScreen(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUT.png SECONDS advanced|list|filter|text TEXT [SCOPE]\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const testsupport::ScratchProfile profile;
    AppSettings settings;
    CFindTextDlg::Install();
    bool saved = false;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        FindCommands* commands = FindCommands::Install(frame.Seams(), &frame);
        frame.resize(1500, 900);
        frame.move(0, 0);
        frame.show();
        Wait(std::atoi(argv[2]) * 1000);
        const QString out = QString::fromLocal8Bit(argv[1]);
        const QString mode = QString::fromLocal8Bit(argv[3]);
        const QString text = QString::fromUtf8(argv[4]);
        const int scope = argc > 5 ? std::atoi(argv[5]) : 0;
        if (mode == "advanced" || mode == "list") {
            saved = GridSearch(frame, *commands, mode == "advanced", text, scope, out);
        } else if (mode == "filter") {
            saved = QuickFilter(frame, text, out);
        } else if (mode == "text") {
            saved = TextFind(frame, text, out);
        }
    }
    return saved ? 0 : 1;
}
