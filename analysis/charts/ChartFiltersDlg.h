// The "Chart Filters" dialog: which users, applications, methods, domains, content types and
// status codes, and which request and response header conditions, the charts take in. The six
// lists offer what the captured transactions hold.
#pragma once

#include <QDialog>
#include <vector>

#include "ChartFilters.h"

class QComboBox;
struct HttpItem;

class CChartFiltersDlg final : public QDialog {
    Q_OBJECT
public:
    CChartFiltersDlg(QWidget* parent, const std::vector<HttpItem*>* items);

    // Shows the set: each list selects the first entry that begins with its text (any case),
    // else its first entry; the header boxes show their texts as typed.
    void SetFilters(const ChartFilterSet& filters);
    // The ten texts as the boxes hold them.
    ChartFilterSet Filters() const;

    QComboBox* Box(int index) const { return m_boxes[index]; }  // in the order of the set

private:
    void FillLists();

    const std::vector<HttpItem*>* m_items;
    QComboBox* m_boxes[10] = {};
};
