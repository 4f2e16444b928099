// The record decoder feeding the item store: each channel record is decoded as the reader's
// window does it and handed to the store, interleaved with the timers, selections, clears and
// pauses a user and the frame cause. The views hold item pointers as the grids do.
#include "CaptureStore.h"
#include "HttpReader.h"
#include "fuzz_support.h"

namespace {

HttpItem* Pick(const CaptureStore& store, uint8_t index) {
    const auto& items = store.Items();
    return items.empty() ? nullptr : items[index % items.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The built-in rules, so that the conditional bookmarks and filters have patterns to run.
    static const AppSettings* settings = [] {
        auto* s = new AppSettings();
        s->ApplyDefaults();
        return s;
    }();
    fuzz::HoldingViews views;
    fuzz::NullTimers timers;
    CaptureStore store(*settings, views, timers);
    fuzz::Input in(data, size);
    HttpItem* selected = nullptr;
    while (!in.Empty()) {
        const uint8_t op = in.Byte() % fuzz::kOpCount;
        if (op < fuzz::kOpFlush) {
            const uint32_t id = in.UInt32();
            const uint32_t length = in.UInt32();
            HttpReader::DecodeRecord(fuzz::ExactRecord(id, 101 + op, in.Bytes(length)).get(),
                                     &store);
            continue;
        }
        switch (op) {
            case fuzz::kOpFlush:
                store.OnTimer(TIMER_FLUSH);
                break;
            case fuzz::kOpTimers:
                store.OnTimer(TIMER_STATUS);
                store.OnTimer(TIMER_TRAFFIC);
                break;
            case fuzz::kOpSelect: {
                views.Selection.clear();
                for (int n = in.Byte() % 4; n > 0; --n)
                    if (HttpItem* item = Pick(store, in.Byte()))
                        views.Selection.push_back(item->Id);
                store.OnTimer(TIMER_SELECTION);
                selected =
                    views.Selection.empty() ? nullptr : store.FindItemById(views.Selection.front());
                break;
            }
            case fuzz::kOpStatusPanes:
                for (const StatusPane& pane : ComputeStatusPanes(store, *settings, selected))
                    if (pane.Visible && pane.Text.empty() && pane.Id != 0) __builtin_trap();
                break;
            case fuzz::kOpClear:
                store.ClearAllItems();
                selected = nullptr;
                break;
            case fuzz::kOpPause:
                store.SetCapturePaused(in.Byte() & 1);
                break;
            case fuzz::kOpEngineRun:
                store.BeginEngineRun();
                break;
            case fuzz::kOpRemoveBookmark:
                if (HttpItem* item = Pick(store, in.Byte())) store.RemoveBookmark(*item);
                break;
        }
    }
    store.OnTimer(TIMER_FLUSH);
    ComputeStatusPanes(store, *settings, selected);
    [[maybe_unused]] static volatile size_t
        keep;  // keeps the views' reads of the items from being optimised out
    keep = views.Sum();
    return 0;
}
