// Test-only tool: the main window reading live traffic with a rule pane open, and that pane's
// editor opened by the create-rule command on a transaction of the traffic.
// Usage: test_rules_screenshot filter|highlight EDITOR.png PANE.png [SECONDS [SECONDS_AFTER]]
// EDITOR.png is the screen while the editor is open after SECONDS of traffic; OK is then pressed,
// and PANE.png is the window SECONDS_AFTER later. "filter": the Filtering Rules pane, a rule that
// hides the transaction (let the replay come round to it to see the filtered count grow).
// "highlight": the Highlight Rules pane with two extra rules that colour images and scripts, and
// a new rule colouring the URLs that end in ".css". "tester": as "filter", with the Regex Tester
// opened from the editor's first pattern row (EDITOR.png shows the tester over the editor).
// "modifier": the HTTP Modifier pane and the rule made from the transaction, which puts the
// product in its User-Agent; PANE.png then shows a later request of that URL, rewritten by the
// engine, in the Request details. "modifier-tester": as "modifier", with the editor turned to
// modify the response and the Regex Tester opened from a content modifier (EDITOR.png).
// "bookmark": the Conditional Bookmark Rules pane with a rule for redirects, and a new rule made
// from the transaction's status (its matches then show the bookmark icon in the grid).
// "responder": the Auto-Responder pane and the rule made from the transaction, which answers it
// with the sample page; PANE.png then shows a later request of that URL, answered by the engine,
// in the Response details.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "AppSettings.h"
#include "CaptureStore.h"
#include "HighlightingRuleDlg.h"
#include "HttpFilterRuleDlg.h"
#include "HttpModifierRuleDlg.h"
#include "RuleGrid.h"
#include "features/RulePanes.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "grid/GridStream.h"
#include "kit/dockpane.h"
#include "kit/ribboncommands.h"

namespace {

void Pump(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

HighlightRule Colour(const char* name, int column, int expression, const char* value, int color) {
    HighlightRule rule;
    rule.Name = name;
    rule.Column = column;
    rule.Expression = expression;
    rule.Val1 = value;
    rule.Color = color;
    rule.Bold = 1;
    return rule;
}

}  // namespace

int main(int argc, char** argv) {
    const bool highlight = argc > 1 && std::strcmp(argv[1], "highlight") == 0;
    const bool tester = argc > 1 && std::strcmp(argv[1], "tester") == 0;
    const bool modifierTester = argc > 1 && std::strcmp(argv[1], "modifier-tester") == 0;
    const bool modifier =
        modifierTester || (argc > 1 && std::strcmp(argv[1], "modifier") == 0);
    const bool bookmark = argc > 1 && std::strcmp(argv[1], "bookmark") == 0;
    const bool responder = argc > 1 && std::strcmp(argv[1], "responder") == 0;
    if (argc < 4 || (!highlight && !tester && !modifier && !bookmark && !responder &&
                     std::strcmp(argv[1], "filter") != 0)) {
        std::fprintf(stderr,
                     "usage: %s filter|highlight|tester|modifier|modifier-tester|bookmark|responder "
                     "EDITOR.png "
                     "PANE.png [SECONDS [AFTER]]\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("TracewellPro");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    RegisterRulePanes();
    // The browser caching notice was read before: OK closes the editor straight away.
    QSettings().setValue("Settings/App/HttpModifier", 1);
    QSettings().setValue("Settings/App/AutoResponder", 1);
    AppSettings settings;
    settings.ApplyDefaults();
    if (highlight) {
        settings.Highlights.push_back(Colour("Images", 12, 1, "image/", 0xC06000));
        settings.Highlights.push_back(Colour("Scripts", 12, 3, "javascript", 0x0080E0));
    }
    if (bookmark) {
        BookmarkRule redirects;
        redirects.Name = "Redirects";
        redirects.Direction = 1;
        redirects.MatchRequest = {{"^HTTP/.+30[12]", ""}};
        settings.Bookmarks.push_back(redirects);
    }
    // The pane, the command that opens it and the command that makes a rule of the focused
    // transaction, by mode.
    struct Kind {
        int pane, show, create;
    };
    const Kind kind =
        highlight   ? Kind{1011, 33375, FrameId::CmdCreateHighlightingRule}
        : modifier  ? Kind{1016, FrameId::StatusHttpModifier, FrameId::CmdCreateHttpModifierRule}
        : bookmark  ? Kind{1013, FrameId::StatusBookmarks, FrameId::CmdCreateBookmarkRule}
        : responder ? Kind{1015, FrameId::StatusAutoResponder, FrameId::CmdCreateAutoResponderRule}
                    : Kind{1012, FrameId::StatusFiltered, FrameId::CmdCreateFilteringRule};
    const int paneId = kind.pane;
    bool editorSaved = false, paneSaved = false;
    {
        CMainFrame frame(settings);
        if (!frame.Create()) return 1;
        frame.resize(1500, 900);
        frame.show();
        Pump((argc > 4 ? std::atoi(argv[4]) : 3) * 1000);
        frame.Commands()
            ->Action(kind.show)
            ->trigger();
        Pump(500);
        // Room for the whole list: the pane shares its dock column with others.
        if (DockPane* pane = frame.Pane(paneId)) frame.resizeDocks({pane}, {330}, Qt::Vertical);
        // The fifth transaction of the traffic, focused.
        CaptureStore& store = frame.Store();
        if (store.Items().size() < 5) return 1;
        frame.StreamGrid()->SelectItem(store.Items()[4]->Id, false);
        Pump(300);
        QTimer::singleShot(800, [&] {
            auto* editor = qobject_cast<CToolsRuleDialog*>(QApplication::activeModalWidget());
            if (!editor) return;
            if (auto* colour = qobject_cast<CHighlightingRuleDlg*>(editor)) {
                colour->ColumnCombo()->setCurrentIndex(colour->ColumnCombo()->findText("URL"));
                colour->ExpressionCombo()->setCurrentIndex(2);
                colour->Value1Edit()->setText(".css");
                colour->SetColor(0x8000C0);
            }
            RuleGridWidget* testerGrid = nullptr;
            if (auto* filter = qobject_cast<CHttpFilterRuleDlg*>(editor); filter && tester)
                testerGrid = filter->Grid();
            if (auto* rewrite = qobject_cast<CHttpModifierRuleDlg*>(editor);
                rewrite && modifierTester) {
                rewrite->DirectionCombo()->setCurrentIndex(1);
                rewrite->ModifyTabs()->setCurrentIndex(1);
                testerGrid = rewrite->ContentModifierGrid();
                testerGrid->item(0, 0)->setText("<title>");
                testerGrid->item(0, 1)->setText("<title>[Tracewell] ");
            }
            if (testerGrid) {
                QTimer::singleShot(600, [&] {
                    QWidget* open = QApplication::activeModalWidget();
                    editorSaved = QGuiApplication::primaryScreen()->grabWindow(0).save(argv[2]);
                    if (auto* dialog = qobject_cast<QDialog*>(open)) dialog->reject();
                });
                emit testerGrid->ButtonClicked(0);  // the tester's modal loop runs here
                editor->OkButton()->click();
                if (editor->isVisible()) editor->reject();
                return;
            }
            Pump(200);
            editorSaved = QGuiApplication::primaryScreen()->grabWindow(0).save(argv[2]);
            editor->OkButton()->click();
            if (editor->isVisible()) editor->reject();
        });
        const std::string focusedUrl = store.Items()[4]->Url;
        frame.Commands()
            ->Action(kind.create)
            ->trigger();
        Pump((argc > 5 ? std::atoi(argv[5]) : 3) * 1000);
        if (modifier || responder) {
            // The latest request of the focused URL: the engine has rewritten or answered it by
            // now.
            for (auto it = store.Items().rbegin(); it != store.Items().rend(); ++it) {
                if ((*it)->Url != focusedUrl) continue;
                frame.StreamGrid()->SelectItem((*it)->Id, true);
                break;
            }
            Pump(800);
        }
        paneSaved = frame.grab().save(QString::fromLocal8Bit(argv[3]));
    }
    return editorSaved && paneSaved ? 0 : 1;
}
