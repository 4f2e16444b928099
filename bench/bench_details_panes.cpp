// The details panes on the offscreen platform, with every transaction of the shared captures.
//
// BM_SelectionWalk: the Request and Response panes show each transaction in turn as a user walks
// the grid with the arrow keys; only the selected tab's view is filled. The reference, measured in
// the same run, shows the same transactions with every tab the item has filled (each tab chosen
// in turn). Read select_ratio (selected tab only / every tab).
//
// BM_HeaderGridBatch: a header block of 200 lines taken from the captures, filled into the header
// grid as the pane does (one batch, one view reset) against the same rows added one reset at a
// time. Read batch_ratio (one batch / a reset per row).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpHelpers.h"
#include "kit/propertygrid.h"
#include "offscreen_main.h"
#include "pane/PaneHttpView.h"
#include "test_item_har_source.h"

namespace {

const std::vector<std::unique_ptr<HttpItem>>& Items() {
    static const auto items = LoadHarItems(std::string(TW_SHARED_DATA_DIR) + "/har");
    return items;
}

struct Panes {
    Panes() {
        for (const auto& item : Items()) byId[item->Id] = item.get();
        auto lookup = [this](uint32_t id) -> HttpItem* {
            auto it = byId.find(id);
            return it == byId.end() ? nullptr : it->second;
        };
        request = std::make_unique<CPaneHttpView>(CPaneHttpView::RequestPane, lookup);
        response = std::make_unique<CPaneHttpView>(CPaneHttpView::ResponsePane, lookup);
        request->Create(nullptr, "Request", 1002);
        response->Create(nullptr, "Response", 1003);
        for (CPaneHttpView* pane : {request.get(), response.get()}) {
            pane->resize(700, 400);
            pane->show();
        }
    }
    std::map<uint32_t, HttpItem*> byId;
    std::unique_ptr<CPaneHttpView> request;
    std::unique_ptr<CPaneHttpView> response;
};

double SecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

void BM_SelectionWalk(benchmark::State& state) {
    Panes panes;
    for (auto _ : state) {
        const double selected = SecondsOf([&] {
            for (const auto& item : Items()) {
                panes.request->ShowItem(item.get());
                panes.response->ShowItem(item.get());
            }
        });
        const double every = SecondsOf([&] {
            for (const auto& item : Items()) {
                for (CPaneHttpView* pane : {panes.request.get(), panes.response.get()}) {
                    pane->ShowItem(item.get());
                    QTabBar* bar = pane->TabControl->tabBar();
                    for (int i = 0; i < bar->count(); ++i) {
                        pane->SelectedTabId = bar->tabData(i).toInt();
                        pane->ShowItem(item.get());
                    }
                    pane->SelectedTabId = CPaneHttpView::TabHeader;
                }
            }
        });
        state.counters["items"] = static_cast<double>(Items().size());
        state.counters["selected_s"] = selected;
        state.counters["every_tab_s"] = every;
        state.counters["select_ratio"] = selected / every;
    }
}

void BM_HeaderGridBatch(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& item : Items()) {
        std::string block = item->ResponseHeader;
        std::string line;
        std::string name;
        std::string value;
        while (fields.size() < 200 && PopHeaderLine(block, line))
            if (SplitHeaderLine(line, name, value)) fields.emplace_back(name, value);
        if (fields.size() == 200) break;
    }
    PropertyGrid grid;
    grid.resize(600, 400);
    grid.show();
    auto fill = [&](bool batched) {
        if (batched) grid.BeginUpdate();
        grid.ResetContent();
        PropertyGridItem* main = grid.AddCategory("Main");
        grid.Expand(main);
        for (const auto& [name, value] : fields)
            CPaneGridHelper::AddGridRow(grid, main, name, value);
        if (batched) grid.EndUpdate();
    };
    for (auto _ : state) {
        const double batch = SecondsOf([&] { fill(true); });
        const double perRow = SecondsOf([&] { fill(false); });
        state.counters["rows"] = static_cast<double>(fields.size());
        state.counters["batch_s"] = batch;
        state.counters["per_row_s"] = perRow;
        state.counters["batch_ratio"] = batch / perRow;
    }
}

BENCHMARK(BM_SelectionWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HeaderGridBatch)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv, "bench_details_panes");
}
