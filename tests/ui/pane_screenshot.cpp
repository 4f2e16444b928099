// Test-only tool: a rule pane's list with a few rules, hosted as the frame hosts it, saved as a
// picture for a person to look at. Usage: test_pane_screenshot OUT.png [dark]
#include <QApplication>
#include <QDeadlineTimer>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "AppSettings.h"
#include "pane/PaneBaseGridDlg.h"
#include "pane/PaneToolsBase.h"

namespace {

// Shows the highlighting rules; the editors are not part of this picture.
class PictureRulePane final : public CPaneBaseGridDlg {
public:
    using CPaneBaseGridDlg::CPaneBaseGridDlg;
    QString GetRegistryKey() const override { return "Settings/PictureRules"; }
    // Rule editing does nothing here; only the listing is needed for the picture.
    void CreateRuleFromItem(HttpItem*) override {}
    void AddRule() override {}
    void EditRule(int) override {}
    void DeleteRule(int) override {}
    void EnableRule(int, bool) override {}
    // One row per highlight rule, taken from the settings the pane was built with, in stored
    // order.
    void LoadRules() override {
        for (const HighlightRule& rule : m_settings.Highlights) AddRow(rule);
    }
};

}  // namespace

// Exits with 2 if the output path is missing, 1 if the PNG could not be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [dark]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // Settings go to an INI file in a temporary folder, so a run never writes to the user's
    // profile.
    QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    // Only the exact word "dark" selects the dark palette; any other second argument keeps the
    // default.
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    if (dark) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        p.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
        p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
        p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
        p.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
        p.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x50));
        QApplication::setPalette(p);
    }
    AppSettings settings;
    for (const char* name : {"Slow responses", "Errors from the API", "Images over 1 MB"}) {
        HighlightRule rule;
        rule.Name = name;
        settings.Highlights.push_back(rule);
    }
    // Disables the second rule so the list shows enabled and disabled rows together.
    settings.Highlights[1].Enabled = 0;
    CPaneToolsBase<PictureRulePane> pane(settings, [] {});
    pane.Create(nullptr, "Highlighting", 1011);
    pane.ApplyTheme(dark ? 7 : 12, dark ? 9 : 4);
    pane.resize(420, 220);
    pane.show();
    // Runs the event loop for 800 ms in 20 ms slices so layout and painting finish before the
    // grab.
    QDeadlineTimer deadline(800);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pane.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
