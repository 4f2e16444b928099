// The report's choices: column switches, custom header columns and their lists, the sort code,
// and their place in the profile.
#include <QComboBox>
#include <QSettings>
#include <algorithm>
#include <set>

#include "HttpHelpersHeaders.h"
#include "ReportCtrl.h"

namespace {

constexpr const char* kSection = "Settings/Reports";
const char* const kCustomKeys[kReportCustomHeaderCount] = {
    "ReqCustom1", "ReqCustom2", "ReqCustom3", "ResCustom1", "ResCustom2", "ResCustom3"};
const char* const kCustomDefaults[kReportCustomHeaderCount] = {"Host",         "None", "None",
                                                               "Content-Type", "None", "None"};
constexpr const char* kNone = "None";

bool IsRequestSlot(int index) { return index < 3; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Every header name of the block after its first line (the request or status line); lines
// that do not split into a name and a value are skipped.
void AddHeaderNames(std::set<std::string>& names, const std::string& header) {
    std::string block = header;
    std::string line;
    if (!PopHeaderLine(block, line)) return;
    std::string name;
    std::string value;
    while (PopHeaderLine(block, line)) {
        if (SplitHeaderLine(line, name, value) && !name.empty()) names.insert(name);
    }
}

}  // namespace

bool CReportCtrl::ColumnFlag(int type) const {
    return type >= 1 && type <= kReportFixedColumnCount && Flags.On[type - 1] != 0;
}

void CReportCtrl::SetColumnFlag(int type, bool on) {
    if (type >= 1 && type <= kReportFixedColumnCount) Flags.On[type - 1] = on ? 1 : 0;
}

void CReportCtrl::ToggleColumnFlag(int type) { SetColumnFlag(type, !ColumnFlag(type)); }

std::string CReportCtrl::CustomHeader(int index) const {
    return index >= 0 && index < kReportCustomHeaderCount ? m_customHeaders[index] : kNone;
}

const std::vector<std::string>& CReportCtrl::CustomHeaderChoices(int index) const {
    static const std::vector<std::string> none = {kNone};
    return index >= 0 && index < kReportCustomHeaderCount ? m_choices[index] : none;
}

void CReportCtrl::SetCustomHeader(int index, const std::string& name) {
    if (index < 0 || index >= kReportCustomHeaderCount) return;
    SelectChoice(index, name);
    FillCombos();
}

// The entry equal to name without regard to case (the first of several), else name itself,
// kept as an entry of its own: a saved choice stays chosen also while no captured item carries
// that header (then its column is empty). An empty name chooses "None".
void CReportCtrl::SelectChoice(int index, const std::string& name) {
    const std::vector<std::string>& names = IsRequestSlot(index) ? m_requestNames : m_responseNames;
    std::vector<std::string> choices{kNone};
    choices.insert(choices.end(), names.begin(), names.end());
    std::string chosen = name.empty() ? kNone : name;
    const auto found = std::find_if(choices.begin(), choices.end(), [&](const std::string& c) {
        return EqualIgnoringCase(c, chosen);
    });
    if (found != choices.end())
        chosen = *found;
    else
        choices.push_back(chosen);
    m_choices[index] = std::move(choices);
    m_customHeaders[index] = std::move(chosen);
}

void CReportCtrl::SetCustomHeaderCombos(
    const std::array<QComboBox*, kReportCustomHeaderCount>& combos) {
    for (int i = 0; i < kReportCustomHeaderCount; ++i) {
        if (CustomHeaderCombos[i]) CustomHeaderCombos[i]->disconnect(this);
        CustomHeaderCombos[i] = combos[i];
        if (!combos[i]) continue;
        connect(combos[i], &QComboBox::currentTextChanged, this,
                [this, i](const QString& text) { OnComboChosen(i, text); });
    }
    FillCombos();
}

void CReportCtrl::OnComboChosen(int index, const QString& text) {
    if (m_fillingCombos || text.isEmpty()) return;
    m_customHeaders[index] = text.toStdString();
}

void CReportCtrl::FillCombos() {
    m_fillingCombos = true;
    for (int i = 0; i < kReportCustomHeaderCount; ++i) {
        QComboBox* combo = CustomHeaderCombos[i];
        if (!combo) continue;
        combo->clear();
        for (const std::string& choice : m_choices[i])
            combo->addItem(QString::fromStdString(choice));
        // By position: the list may hold names that differ only in case.
        const auto& choices = m_choices[i];
        const auto at = std::find(choices.begin(), choices.end(), m_customHeaders[i]);
        combo->setCurrentIndex(at == choices.end() ? 0 : static_cast<int>(at - choices.begin()));
    }
    m_fillingCombos = false;
}

void CReportCtrl::UpdateHeaderNameLists() {
    StartHeaderNameLists();
    CollectHeaderNames(ReportTable::Clock::time_point::max());
    FinishHeaderNameLists();
    LoadSettings();
}

bool CReportCtrl::CollectHeaderNames(ReportTable::Clock::time_point deadline) {
    if (!AllItems) return true;
    // The list may have grown since the start: items that arrived meanwhile count too.
    while (m_namesAt < AllItems->size()) {
        const HttpItem* item = (*AllItems)[m_namesAt++];
        AddHeaderNames(m_requestSet, item->RequestHeader);
        AddHeaderNames(m_responseSet, item->ResponseHeader);
        if (m_namesAt % 64 == 0 && ReportTable::Clock::now() >= deadline) return false;
    }
    return true;
}

void CReportCtrl::LoadSettings() {
    QSettings profile;
    profile.beginGroup(kSection);
    const auto& names = ReportColumnFlags::Names();
    for (int i = 0; i < kReportFixedColumnCount; ++i)
        Flags.On[i] = profile.value(names[i], Flags.On[i]).toInt();
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        SelectChoice(i, profile.value(kCustomKeys[i], kCustomDefaults[i]).toString().toStdString());
    SetReportSortType(profile.value("Sorting", GetReportSortType()).toInt());
    SettingsLoaded = 1;
    FillCombos();
}

void CReportCtrl::SaveSettings() {
    // Before the first load the choices are defaults, which must not overwrite stored values.
    if (!SettingsLoaded) return;
    QSettings profile;
    profile.beginGroup(kSection);
    const auto& names = ReportColumnFlags::Names();
    for (int i = 0; i < kReportFixedColumnCount; ++i) profile.setValue(names[i], Flags.On[i]);
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        profile.setValue(kCustomKeys[i], QString::fromStdString(m_customHeaders[i]));
    profile.setValue("Sorting", GetReportSortType());
}

void CReportCtrl::AddCustomColumn(int32_t type, int index) {
    const std::string& name = m_customHeaders[index];
    // Exact, case-sensitive: only the list's own "None" entry means no column.
    if (name == kNone) return;
    m_columns.push_back({type, name});
}

void CReportCtrl::BuildColumns() {
    m_columns.clear();
    for (int type = 1; type <= kReportFixedColumnCount; ++type) {
        if (Flags.On[type - 1]) m_columns.push_back({type, {}});
    }
    for (int i = 0; i < 3; ++i) AddCustomColumn(REPORT_COLUMN_REQUEST_HEADER, i);
    for (int i = 3; i < 6; ++i) AddCustomColumn(REPORT_COLUMN_RESPONSE_HEADER, i);
}

void CReportCtrl::SortItems() {
    if (GetReportSortType() == REPORT_SORT_NONE) return;
    for (int i = 0; i < kReportCustomHeaderCount; ++i)
        SetReportCustomHeaderName(i, m_customHeaders[i]);
    SortReportItems(ReportItems);
}

void CReportCtrl::PrepareItems() {
    SaveSettings();
    ReportItems.clear();
    if (AllItems) ReportItems.assign(AllItems->begin(), AllItems->end());
    BuildColumns();
    SortItems();
}
