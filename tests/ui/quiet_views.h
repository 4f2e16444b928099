// Views that take every call and keep nothing: the item store without widgets, for fixtures that
// read only the store and for benchmarks that measure the store's own work and memory.
#pragma once

#include <string>
#include <vector>

#include "CaptureStore.h"

struct QuietViews final : ICaptureViews {
    void AddItems(const std::vector<HttpItem*>&, const SessionStatistics&) override {}
    void UpdateItems(const std::vector<HttpItem*>&) override {}
    void ClearViews() override {}
    void AddTrafficSample(int32_t) override {}
    void TickTrafficMeter() override {}
    void UpdateStatusBar() override {}
    std::vector<uint32_t> SelectedIds() override { return {}; }
    void ShowItemInPanes(HttpItem*) override {}
    void ShowItemsInPanes(const std::vector<HttpItem*>&) override {}
    void ShowBodyStorageProblem(const std::string&) override {}
};
