// The quick filter box at the right end of a report's group-by box: typing narrows the report
// to the rows that contain the text in one of their visible cells (any case, as the find
// commands compare), at every keystroke. A folder row stays while a row below it matches.
//
// Over a large report the rows are tested in slices (SlicedTask); a keystroke during a test
// starts the test again with the new text, and Cancel in its progress dialog puts back the text
// of the filter in force.
#pragma once

#include <QString>
#include <QWidget>

#include "kit/slicedtask.h"

class QLineEdit;
class QToolButton;
class ReportControl;

class CGridQuickFilter final : public QWidget {
    Q_OBJECT
public:
    explicit CGridQuickFilter(QWidget* parent = nullptr);

    // Puts the box into the report's group-by box; false without a report.
    bool Create(ReportControl* report);
    // Takes the report's font and palette again (after a theme change).
    void SetPaintManager(ReportControl* report);
    // The edit's change notification: filters the report by the edit's text.
    void OnFilterChange();
    // Empties the box and shows every row again; the caller rebuilds the rows.
    void Reset();
    // Quick Find: the focus into the box with its text selected.
    void Focus();

    // The text whose filter is in force ("" when none).
    const QString& FilterText() const { return m_applied; }
    bool Filtering() const { return m_task.Running(); }
    SlicedTask& Task() { return m_task; }

    QLineEdit* Edit = nullptr;
    QToolButton* Button = nullptr;
    ReportControl* Report = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Apply(const QString& text);
    void OnCancelled();

    SlicedTask m_task;
    QString m_applied;
};
