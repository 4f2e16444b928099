/*
 * Builds the help page of the backstage view as two columns split by a vertical line. The left
 * column holds command-link buttons that open help documents or the contact page. The right column
 * shows a drawn picture, the version and buttons that export, import or reset the settings. After
 * an import or reset, the shared AppSettings object is sent on and the optional callbacks tell the
 * main window. Palette changes redraw the picture so its colour fits the new theme.
 */
#include "BackstagePageHelp.h"

#include <QCommandLinkButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "MessageBoxDlg.h"
#include "ProductInfo.h"
#include "SettingsFiles.h"
#include "ShellUtils.h"
#include "UiSeams.h"
#include "kit/ribbonicons.h"

const char* const kManualUrl = "https://www.quorvane.com/tracewell/manual/";
const char* const kGettingStartedUrl = "https://www.quorvane.com/tracewell/getting-started/";
const char* const kContactUrl = "https://www.quorvane.com/contact/";

namespace {

constexpr const char* kSettingsFilter = "Tracewell Settings (*.xml);;All Files (*)";

QLabel* Heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("BackstageHeading");
    QFont font = label->font();
    // Headings are 1.6 times the default point size.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    label->setFont(font);
    return label;
}

// The theme's accent where it reads, on a light page; the text colour on a dark one (the theme's
// headings follow the same rule).
QColor HeadingColour(const QPalette& palette) {
    // Lightness above 128 counts as a light page: a white window gives the highlight colour, a
    // dark grey one the text colour.
    return palette.color(QPalette::Window).lightness() > 128 ? palette.color(QPalette::Highlight)
                                                             : palette.color(QPalette::WindowText);
}

QFrame* Separator(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: #d4d4d4;");
    return line;
}

// The picture at the top of the right column.
QPixmap ProductPicture(const QColor& colour) {
    // A transparent 240x64 image: a zigzag on the left from x 4 to 60, 14 px either side of the
    // middle, and the name in the space to its right.
    QPixmap picture(240, 64);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4));
    QPolygon wave;
    for (int x = 4; x <= 60; x += 8) wave << QPoint(x, 32 + ((x / 8) % 2 ? -14 : 14));
    painter.drawPolyline(wave);
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(70, 0, 170, 64), Qt::AlignVCenter | Qt::AlignLeft, "Tracewell");
    return picture;
}

}  // namespace

CBackstagePageHelp::CBackstagePageHelp(AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName("CBackstagePageHelp");

    auto* left = new QVBoxLayout;
    left->addWidget(Heading("Support", this));
    left->addWidget(Separator(QFrame::HLine, this));
    auto* manual = AddTaskButton(1013, "Help", "Get help using Tracewell");
    auto* started =
        AddTaskButton(1014, "Getting Started",
                      "See what's new and find resources to help you learn the basics quickly.");
    auto* contact = AddTaskButton(
        1015, "Contact Us", "Let us know if you need help or how we can make our Products better.");
    for (QWidget* w : {manual, started, contact}) left->addWidget(w);
    left->addStretch(1);
    connect(manual, &QCommandLinkButton::clicked, this, &CBackstagePageHelp::OnManual);
    connect(started, &QCommandLinkButton::clicked, this, &CBackstagePageHelp::OnGettingStarted);
    connect(contact, &QCommandLinkButton::clicked, this, &CBackstagePageHelp::OnContact);

    auto* right = new QVBoxLayout;
    m_picture = new QLabel(this);
    right->addWidget(m_picture);
    right->addWidget(Heading("About Tracewell", this));
    right->addWidget(Separator(QFrame::HLine, this));
    right->addWidget(new QLabel(QString::fromStdString("Version: " + GetProgramVersion()), this));
    struct Button {
        int id;
        const char* text;
        void (CBackstagePageHelp::*handler)();
    };
    // Each settings button's object name is its numeric id, as for the task buttons.
    for (const Button& b : {Button{1146, "Export Settings", &CBackstagePageHelp::OnExportSettings},
                            Button{1147, "Import Settings", &CBackstagePageHelp::OnImportSettings},
                            Button{1148, "Reset Settings", &CBackstagePageHelp::OnResetSettings}}) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QString::number(b.id));
        button->setMinimumWidth(160);
        connect(button, &QPushButton::clicked, this, b.handler);
        right->addWidget(button, 0, Qt::AlignLeft);
    }
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(24);
    layout->addLayout(left, 1);
    // The line between the columns stretches with the page.
    layout->addWidget(Separator(QFrame::VLine, this));
    layout->addLayout(right, 1);
    // This has to come after every button exists, since it reaches the buttons through
    // findChildren; buttons added later keep the default look.
    SetButtonTheme(m_buttonTheme);
    ApplyHeadingColour();
}

void CBackstagePageHelp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only palette changes touch the picture; the base handler runs first so palette() already
    // holds the new colours.
    if (event->type() == QEvent::PaletteChange) ApplyHeadingColour();
}

void CBackstagePageHelp::ApplyHeadingColour() {
    // The headings take the same colour from the theme's style sheet.
    m_picture->setPixmap(ProductPicture(HeadingColour(palette())));
}

void CBackstagePageHelp::SetButtonTheme(int theme) {
    m_buttonTheme = theme;
    // The task buttons are command links, which are push buttons too.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setFlat(theme == 12);
}

QCommandLinkButton* CBackstagePageHelp::AddTaskButton(int id, const char* title,
                                                      const char* description) {
    auto* button = new QCommandLinkButton(title, description, this);
    button->setObjectName(QString::number(id));
    // The images of the commands that open the same pages.
    const char* icon = id == 1013 ? "help-browser" : id == 1014 ? "go-home" : "mail-message-new";
    button->setIcon(ThemeIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(32, 32));
    return button;
}

void CBackstagePageHelp::OnManual() { OpenHelpDocument("manual.pdf", kManualUrl); }

void CBackstagePageHelp::OnGettingStarted() {
    OpenHelpDocument("gettingstarted.pdf", kGettingStartedUrl);
}

void CBackstagePageHelp::OnContact() { OpenInShell(kContactUrl); }

void CBackstagePageHelp::OnExportSettings() {
    const std::string path = Files().ChooseSaveFile(this, "settings.xml", kSettingsFilter, "xml");
    // An empty path means the dialog was cancelled, so nothing is written and no message is shown.
    if (path.empty()) return;
    std::string error;
    if (!ExportSettingsFile(m_settings, path, &error)) ShowMessage(false, kIconError, error, this);
}

void CBackstagePageHelp::OnImportSettings() {
    const std::string path = Files().ChooseOpenFile(this, "settings.xml", kSettingsFilter, "xml");
    if (path.empty()) return;
    std::string error;
    if (!ImportSettingsFile(m_settings, path, &error)) {
        // Nothing was applied, so there is nothing new to tell the engine.
        ShowMessage(false, kIconError, error, this);
        return;
    }
    // The settings go out before the main window hears of the change, so both work from the
    // imported values.
    m_settings.Send();
    if (m_settingsReplaced) m_settingsReplaced();
}

void CBackstagePageHelp::OnResetSettings() {
    // Anything other than IDOK leaves the settings untouched.
    if (ShowMessage(true, kIconQuestion,
                    "Are you sure you want to reset all settings to the default values? ",
                    this) != IDOK)
        return;
    // Reset, then send, then tell the main window, then restore the panes; each callback runs only
    // when one was set.
    m_settings.Reset();
    m_settings.Send();
    if (m_settingsReplaced) m_settingsReplaced();
    if (m_resetPanes) m_resetPanes();
}
