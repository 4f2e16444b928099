// The five chart panes: the selected transactions on one time line, by size, bytes per response
// content type, bytes per host, and by duration.
#pragma once

#include "ChartsBaseDlg.h"
#include "ItemString.h"

// Many items appear as URL rows on one shared time axis; a single item appears as one row per
// phase.
class CChartTimelineDlg final : public CChartsBaseDlg {
public:
    using CChartsBaseDlg::CChartsBaseDlg;
    QString GetRegistryKey() const override { return "Settings/ChartTimeline"; }
    // The offset is measured from m_totals.FirstStart, so this text depends on the totals of the
    // current selection.
    std::string FormatTooltip(const HttpItem& item) const {
        return FormatTimelineTooltip(ChartItemFacts::Of(item), m_totals.FirstStart);
    }

protected:
    void FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) override;
    // Timeline rows sort in increasing order; the other panes return false here.
    bool SortIncreasing() const override { return true; }
    ChartReportModel::Bar UrlBar(const HttpItem& item, const ChartRow& row) const override;
    // Phase rows (no transaction of their own) have none.
    std::string BarTooltip(const HttpItem* item, const ChartRow&) const override {
        return item ? FormatTooltip(*item) : std::string();
    }
};

class CChartSizesDlg final : public CChartsBaseDlg {
public:
    using CChartsBaseDlg::CChartsBaseDlg;
    QString GetRegistryKey() const override { return "Settings/ChartSizes"; }
    // Static because the text needs no pane state, only the item's own sizes.
    static std::string FormatTooltip(const HttpItem& item) {
        return FormatSizesTooltip(ChartItemFacts::Of(item));
    }

protected:
    void FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) override;
    // The sizes pane returns false, so its rows sort the other way from the timeline's.
    bool SortIncreasing() const override { return false; }
    ChartReportModel::Bar UrlBar(const HttpItem& item, const ChartRow& row) const override;
    std::string BarTooltip(const HttpItem* item, const ChartRow&) const override {
        return item ? FormatTooltip(*item) : std::string();
    }
};

// Types and Domains: one row per group of transactions, largest first.
class CChartGroupsDlg : public CChartsBaseDlg {
public:
    using CChartsBaseDlg::CChartsBaseDlg;

protected:
    void FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) override;
    // The group rows are made here, after every slice. FillRows by itself adds no row.
    void FinishRows() override;
    bool SortIncreasing() const override { return false; }
    virtual const char* KeyCaption() const = 0;
    // An empty key returned here is filed under "[empty]" by FillRows.
    virtual const ItemString& KeyOf(const HttpItem& item) const = 0;
    // The icon of a group's row; -1 for none.
    virtual int IconOf(const std::string& key) const = 0;

private:
    // Of the selection being taken in.
    ChartGroups m_groups;
};

class CChartTypesDlg final : public CChartGroupsDlg {
public:
    using CChartGroupsDlg::CChartGroupsDlg;
    QString GetRegistryKey() const override { return "Settings/ChartTypes"; }

protected:
    const char* KeyCaption() const override { return "Type"; }
    const ItemString& KeyOf(const HttpItem& item) const override;
    // The icon is the content category of the type string, cast to int.
    int IconOf(const std::string& key) const override;
};

class CChartDomainsDlg final : public CChartGroupsDlg {
public:
    using CChartGroupsDlg::CChartGroupsDlg;
    QString GetRegistryKey() const override { return "Settings/ChartDomains"; }

protected:
    const char* KeyCaption() const override { return "Domain"; }
    const ItemString& KeyOf(const HttpItem& item) const override;
    // Domain rows carry no icon.
    int IconOf(const std::string&) const override { return -1; }
};

class CChartDurationsDlg final : public CChartsBaseDlg {
public:
    using CChartsBaseDlg::CChartsBaseDlg;
    QString GetRegistryKey() const override { return "Settings/ChartDurations"; }
    // Builds a fresh ChartItemFacts copy on each call, so the text reflects the item as it is now.
    static std::string FormatTooltip(const HttpItem& item) {
        return FormatDurationsTooltip(ChartItemFacts::Of(item));
    }

protected:
    void FillRows(const std::vector<HttpItem*>& items, size_t begin, size_t end) override;
    bool SortIncreasing() const override { return false; }
    ChartReportModel::Bar UrlBar(const HttpItem& item, const ChartRow& row) const override;
    std::string BarTooltip(const HttpItem* item, const ChartRow&) const override {
        return item ? FormatTooltip(*item) : std::string();
    }
};
