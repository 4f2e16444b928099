// Qt-side helpers shared by the widget tests: driving a dialog the way a user does.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

namespace testsupport {

// Clicks the dialog's standard button (OK, Cancel, ...) with the mouse; false when the dialog
// has no such button, so that a missing button fails the test instead of passing it silently.
inline bool ClickDialogButton(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* button = box->button(which)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

}  // namespace testsupport
