/*
 * Builds the filter dialog's ten combo boxes and moves a ChartFilterSet into and out of them. The
 * first six are lists filled from the captured transactions, and the last four are editable header
 * boxes. The Box enum, kFields and kInitial share one order, so index i names the same filter in
 * m_boxes and in the set's member pointers. For the first six, the same index also names the "all"
 * entry that heads each list. The constructor lays out the boxes and ends with FillLists, and
 * SetFilters and Filters then read and write the boxes by that shared index.
 */
#include "ChartFiltersDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QVBoxLayout>
#include <set>

#include "HttpHelpersItem.h"
#include "HttpHelpersText.h"
#include "HttpItem.h"

namespace {

// Box indexes: below RequestName are the six lists that FillLists fills, and RequestName onward
// are the four typed header boxes.
enum Box {
    User,
    App,
    Method,
    Domain,
    ContentType,
    Status,
    RequestName,
    RequestValue,
    ResponseName,
    ResponseValue,
};

// Member pointers in Box order, so Filters and SetFilters copy all ten filters in one loop;
// reordering this table without the enum would swap filters between boxes.
std::string ChartFilterSet::*const kFields[10] = {
    &ChartFilterSet::UserFilter,        &ChartFilterSet::AppFilter,
    &ChartFilterSet::MethodFilter,      &ChartFilterSet::DomainFilter,
    &ChartFilterSet::ContentTypeFilter, &ChartFilterSet::StatusFilter,
    &ChartFilterSet::RequestParamName,  &ChartFilterSet::RequestParamValue,
    &ChartFilterSet::ResponseParamName, &ChartFilterSet::ResponseParamValue,
};

// The entry that heads each of the six lists, in Box order; FillLists puts it at row 0, where
// SetFilters falls back when nothing matches.
const char* const kInitial[6] = {
    ChartFilterSet::kAllUsers,   ChartFilterSet::kAllApplications, ChartFilterSet::kAllMethods,
    ChartFilterSet::kAllDomains, ChartFilterSet::kAllContentTypes, ChartFilterSet::kAllStatusCodes,
};

// A sunken horizontal rule, owned by parent through Qt's parenting, so the caller never deletes
// it.
QFrame* Line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

CChartFiltersDlg::CChartFiltersDlg(QWidget* parent, const std::vector<HttpItem*>* items)
    : QDialog(parent), m_items(items) {
    setWindowTitle("Chart Filters");
    setObjectName("ChartFiltersDlg");
    const char* labels[10] = {"User:",
                              "Application:",
                              "Method:",
                              "Domains:",
                              "Content Type:",
                              "Status Code:",
                              "Request Param Name:",
                              "Request Param Value (contains):",
                              "Response Param Name:",
                              "Response Param Value (contains):"};
    auto* layout = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    for (int i = 0; i < 10; ++i) {
        // Lines part the user and application, the four keys and the four headers.
        if (i == 0 || i == 2 || i == 6) {
            if (i != 0) layout->addWidget(Line(this));
            form = new QFormLayout;
            layout->addLayout(form);
        }
        m_boxes[i] = new QComboBox(this);
        // Only the header boxes (6 to 9) accept typed text, so a list's current text is always one
        // of its entries.
        m_boxes[i]->setEditable(i >= RequestName);
        m_boxes[i]->setMinimumContentsLength(24);
        m_boxes[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        form->addRow(labels[i], m_boxes[i]);
    }
    // Suggested names only: the box is editable, so any other header name can be typed.
    m_boxes[RequestName]->addItems({"Host:", "Referer:", "User-Agent:", "Keep-Alive:"});
    // Both value boxes offer the empty and not-empty tests, and any other text typed there is a
    // "contains" match.
    for (int i : {RequestValue, ResponseValue})
        m_boxes[i]->addItems({ChartFilterSet::kIsEmpty, ChartFilterSet::kIsNotEmpty});
    m_boxes[ResponseName]->addItems({"Content-Type:", "Content-Encoding:", "Transfer-Encoding:"});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Line(this));
    layout->addWidget(buttons);
    // Filled last, once every box exists, so a later SetFilters can match against the transaction
    // entries.
    FillLists();
}

void CChartFiltersDlg::FillLists() {
    std::set<std::string> seen[6];  // lower-cased: a list holds each text once, in any case
    QStringList entries[6];
    for (int i = 0; i < 6; ++i) {
        // Each heading entry is also put into seen, so a transaction text equal to it in any case
        // is not listed a second time.
        entries[i] << kInitial[i];
        seen[i].insert(LowerCase(kInitial[i]));
    }
    if (m_items) {
        for (const HttpItem* item : *m_items) {
            // Null pointers in the list are skipped.
            if (!item) continue;
            const std::string texts[6] = {item->UserName,
                                          item->AppName,
                                          GetMethodKey(item, false),
                                          GetDomainKey(item, false),
                                          GetContentTypeKey(item, false),
                                          GetStatusKey(item, false)};
            // Empty texts are dropped, and a text is added only the first time its lower-cased
            // form is seen. For example, "GET", "get", "POST" lists the heading, then GET and
            // POST, keeping the first spelling and first-seen order.
            for (int i = 0; i < 6; ++i)
                if (!texts[i].empty() && seen[i].insert(LowerCase(texts[i])).second)
                    entries[i] << QString::fromStdString(texts[i]);
        }
    }
    for (int i = 0; i < 6; ++i) {
        // Cleared first, so filling twice does not append duplicates.
        m_boxes[i]->clear();
        m_boxes[i]->addItems(entries[i]);
    }
}

void CChartFiltersDlg::SetFilters(const ChartFilterSet& filters) {
    for (int i = 0; i < 10; ++i) {
        const QString text = QString::fromStdString(filters.*kFields[i]);
        if (i >= RequestName) {
            m_boxes[i]->setEditText(text);
            continue;
        }
        // With no match, row 0 stays selected, which is the heading entry.
        int found = 0;
        for (int row = 0; row < m_boxes[i]->count(); ++row) {
            // An empty filter text is a prefix of every row, so it also selects row 0. A prefix
            // such as "text/" picks the first content type starting with it.
            if (m_boxes[i]->itemText(row).startsWith(text, Qt::CaseInsensitive)) {
                found = row;
                break;
            }
        }
        m_boxes[i]->setCurrentIndex(found);
    }
}

ChartFilterSet CChartFiltersDlg::Filters() const {
    ChartFilterSet filters;
    // currentText is the selected row's text for a list and the typed text for an editable box.
    for (int i = 0; i < 10; ++i) filters.*kFields[i] = m_boxes[i]->currentText().toStdString();
    return filters;
}
