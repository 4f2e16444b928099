// Test-only tool: the text view with real bodies from the shared captures, one editor per syntax
// kind (HTML, CSS, JavaScript, JSON, XML), each with some of its blocks folded, saved as a picture
// for a person to look at. Usage: test_syntax_editor_screenshot OUT.png [dark]
// With "dark" the application runs under a dark palette, to see the view stay readable there.
#include <QApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "HttpHelpers.h"
#include "test_item_har_source.h"
#include "views/SyntaxEditor.h"
#include "views/SyntaxKind.h"

namespace {

using B = QsciScintillaBase;

// Folds the first few blocks below the top of the text, leaving the first lines open.
void FoldSomeBlocks(CSyntaxEditor& editor, int blocks) {
    CScintillaCtrl& s = editor.Ctrl();
    s.SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
    const long lines = s.SendScintilla(B::SCI_GETLINECOUNT);
    int folded = 0;
    for (long line = 4; line < lines && folded < blocks; ++line) {
        const long level = s.SendScintilla(B::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line));
        if (!(level & 0x2000)) continue;  // SC_FOLDLEVELHEADERFLAG
        const long last =
            s.SendScintilla(B::SCI_GETLASTCHILD, static_cast<unsigned long>(line), -1L);
        if (last - line < 2) continue;
        s.SendScintilla(B::SCI_TOGGLEFOLD, static_cast<unsigned long>(line));
        ++folded;
        line = last;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [dark]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    if (argc > 2 && QByteArray(argv[2]) == "dark") {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
        dark.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
        QApplication::setPalette(dark);
    }

    const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    // One body per kind: the first of that kind with enough lines to fold.
    const HttpItem* chosen[6] = {};
    for (const auto& item : items) {
        const int kind = GetSyntaxKind(item->ResponseHeader);
        if (kind == SyntaxPlain || chosen[kind] || !IsTextContent(item->ResponseContent)) continue;
        const std::string text = ContentToText(item->ResponseContent);
        if (std::count(text.begin(), text.end(), '\n') >= 40) chosen[kind] = item.get();
    }

    QWidget window;
    window.setWindowTitle("Text view");
    auto* grid = new QGridLayout(&window);
    const int kinds[] = {SyntaxHtml, SyntaxCss, SyntaxJavaScript, SyntaxJson, SyntaxXml};
    int cell = 0;
    for (int kind : kinds) {
        const HttpItem* item = chosen[kind];
        auto* title = new QLabel(&window);
        auto* editor = new CSyntaxEditor(&window);
        editor->Create(&window, 1002 + cell);
        editor->Ctrl().SendScintilla(B::SCI_SETREADONLY, 1UL);
        if (item) {
            title->setText(
                QString::fromStdString(GetHeaderValue(item->ResponseHeader, "content-type:") +
                                       "   " + item->Url.substr(0, 90)));
            const std::string text = ContentToText(item->ResponseContent);
            editor->SetText(text.c_str(), kind, false);
            FoldSomeBlocks(*editor, 3);
        } else {
            title->setText(QString("no body of kind %1 in the captures").arg(kind));
        }
        grid->addWidget(title, (cell / 2) * 2, cell % 2);
        grid->addWidget(editor, (cell / 2) * 2 + 1, cell % 2);
        grid->setRowStretch((cell / 2) * 2 + 1, 1);
        ++cell;
    }
    window.resize(1600, 1000);
    window.show();
    QDeadlineTimer deadline(1500);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
