/*
 * Builds the text view's Find dialog and runs its searches on one Scintilla control, which is held
 * by reference for the dialog's whole life. Open fills the text from the control's selection.
 * Find, OK and FindAgain all end in Search, which turns the checkboxes into Scintilla flags and
 * picks FindDown or FindUp from the direction buttons. Install registers the factory through which
 * CSyntaxEditor creates the dialog.
 */
#include "find/FindTextDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindTextDlg::CFindTextDlg(CScintillaCtrl& ctrl, QWidget* parent) : QDialog(parent), m_ctrl(ctrl) {
    setObjectName(QStringLiteral("FindTextDlg"));
    setWindowTitle(tr("Find"));
    setModal(false);
    auto* whatLabel = new QLabel(tr("Find what:"), this);
    FindWhat = new QLineEdit(this);
    FindWhat->setObjectName(QStringLiteral("FindWhat"));
    whatLabel->setBuddy(FindWhat);
    MatchCase = new QCheckBox(tr("Match case"), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    WholeWord = new QCheckBox(tr("Match whole word only"), this);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    auto* direction = new QGroupBox(tr("Direction"), this);
    Up = new QRadioButton(tr("Up"), direction);
    Up->setObjectName(QStringLiteral("Up"));
    Down = new QRadioButton(tr("Down"), direction);
    Down->setObjectName(QStringLiteral("Down"));
    // Down is the starting direction, so a first search runs from the caret towards the end.
    Down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(Up);
    directionLayout->addWidget(Down);
    FindButton = new QPushButton(tr("Find"), this);
    FindButton->setObjectName(QStringLiteral("Find"));
    FindButton->setDefault(true);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("Cancel"));

    auto* fields = new QGridLayout;
    fields->addWidget(whatLabel, 0, 0);
    fields->addWidget(FindWhat, 0, 1, 1, 2);
    auto* checks = new QVBoxLayout;
    checks->addWidget(MatchCase);
    checks->addWidget(WholeWord);
    checks->addStretch();
    fields->addLayout(checks, 1, 0, 1, 2);
    fields->addWidget(direction, 1, 2);
    fields->setColumnMinimumWidth(1, 160);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(FindButton, &QPushButton::clicked, this, &CFindTextDlg::OnFind);
    connect(CancelButton, &QPushButton::clicked, this, &CFindTextDlg::OnCancel);
}

void CFindTextDlg::Open() {
    // The control's current selection becomes the search text, and the selectAll below lets typing
    // replace it at once.
    FindWhat->setText(QString::fromStdString(m_ctrl.GetSelText()));
    show();
    raise();
    activateWindow();
    FindWhat->setFocus(Qt::OtherFocusReason);
    FindWhat->selectAll();
}

bool CFindTextDlg::HasText() const { return !FindWhat->text().isEmpty(); }

void CFindTextDlg::OnOK() {
    hide();
    // The focus goes back to the editor before searching, so the hit's selection shows in the
    // active view.
    m_ctrl.setFocus();
    Search();
}

void CFindTextDlg::OnCancel() {
    hide();
    m_ctrl.setFocus();
}

void CFindTextDlg::OnFind() { Search(); }

bool CFindTextDlg::Search() {
    // Each flag is 0 when its box is clear, so the OR gives 0, kMatchCase, kWholeWord or both.
    const int flags = (MatchCase->isChecked() ? CScintillaCtrl::kMatchCase : 0) |
                      (WholeWord->isChecked() ? CScintillaCtrl::kWholeWord : 0);
    const std::string text = FindWhat->text().toStdString();
    // Up is used whenever Down is not checked.
    return Down->isChecked() ? m_ctrl.FindDown(text, flags) : m_ctrl.FindUp(text, flags);
}

void CFindTextDlg::Install() {
    CSyntaxEditor::SetFindTextDialogFactory([](CScintillaCtrl& ctrl, QWidget* parent) {
        auto* dialog = new CFindTextDlg(ctrl, parent);
        // Sizes the dialog to its layout before it is first shown. The parent passed by the editor
        // becomes the dialog's Qt parent, which deletes it.
        dialog->adjustSize();
        return static_cast<QWidget*>(dialog);
    });
}
