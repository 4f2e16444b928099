// The GUI thread's queue pump under a steady stream of records, in a running Qt event loop (exec,
// as the program runs it): the loop's timers keep getting their turn while records keep coming,
// and every record is still handled once, in the order it was sent.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../platform/test_winuser_support.h"
#include "HttpReader.h"
#include "test_frame_support.h"

namespace {

using namespace std::chrono_literals;

// A thread that keeps records in flight to a window, many more than a drain takes: it tops
// them up long before the window's thread could catch up, so the queue never runs dry while the
// stream lasts, and a bound on them keeps the memory small.
class SendStream {
public:
    static constexpr int kInFlight = 2000;
    // Ends a stream that nothing stops: with a pump that starves the timers, only this does.
    static constexpr long kCap = 100'000;

    void Start(HWND window) {
        m_thread = std::thread([this, window] { Run(window); });
    }
    void Stop() { m_stop = true; }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Finished() const { return m_finished; }
    long Sent() const { return m_sent; }

private:
    static void CALLBACK Handled(HWND, UINT, ULONG_PTR data, LRESULT) {
        auto* self = reinterpret_cast<SendStream*>(data);
        bool wake;
        {
            std::lock_guard lock(self->m_lock);
            wake = --self->m_inFlight == kInFlight / 2;
        }
        if (wake) self->m_wake.notify_one();
    }
    void Run(HWND window) {
        for (long i = 0; i < kCap && !m_stop; ++i) {
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_inFlight < kInFlight; });
                ++m_inFlight;
            }
            if (!TwSendMessageNoWaitA(window, WM_USER, static_cast<WPARAM>(i), 0, Handled,
                                      reinterpret_cast<ULONG_PTR>(this)))
                break;
            m_sent = i + 1;
        }
        m_finished = true;
    }

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_inFlight = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<long> m_sent{0};
};

// The main frame's pump: the queue's wake descriptor watched by the Qt loop, each activation a
// drain of kPumpBudgetNs.
class QueuePumpTest : public tw::test::WinUserTest {};

TEST_F(QueuePumpTest, TimersKeepTheirTurnWhileRecordsKeepComingAndEachIsHandledOnceInOrder) {
    TestApp();
    tw::test::drainQueue();
    std::vector<long> handled;
    tw::test::Handler handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_USER) return DefWindowProcA(hwnd, msg, wParam, lParam);
        handled.push_back(static_cast<long>(wParam));
        // Handling takes longer than sending, as a record into the store and grids does: the
        // queue never runs dry, so the loop never goes idle while the stream lasts.
        const auto until = std::chrono::steady_clock::now() + 20us;
        while (std::chrono::steady_clock::now() < until) {
        }
        return 0;
    };
    HWND window = create(&handler);
    ASSERT_NE(window, nullptr);

    long drains = 0;
    QSocketNotifier notifier(TwGetThreadQueueWakeFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&drains] {
        ++drains;
        HttpReader::PumpQueue(HttpReader::kPumpBudgetNs);
    });
    SendStream stream;
    QEventLoop loop;
    // A zero-interval timer is due at every turn the timers get: the turns it took with records
    // handled since its last one, while the stream still ran, are what a starved loop lacks.
    constexpr long kTicksWanted = 20;
    long ticksWhileSending = 0, drainsAtTick = 0, mostDrainsBetweenTicks = 0;
    size_t handledAtTick = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!stream.Finished() && handled.size() > handledAtTick) {
            ++ticksWhileSending;
            mostDrainsBetweenTicks = std::max(mostDrainsBetweenTicks, drains - drainsAtTick);
            if (ticksWhileSending >= kTicksWanted) stream.Stop();
        }
        drainsAtTick = drains;
        handledAtTick = handled.size();
        if (stream.Finished() && static_cast<long>(handled.size()) >= stream.Sent()) loop.quit();
    });
    tick.start();
    // exec, as the program runs its loop: the glib dispatcher treats timers differently there
    // than in a processEvents call.
    stream.Start(window);
    loop.exec();
    stream.Join();

    EXPECT_GE(ticksWhileSending, kTicksWanted)
        << "the timers waited until the sender gave up after " << stream.Sent() << " records";
    EXPECT_LT(stream.Sent(), SendStream::kCap);
    // One drain may begin just ahead of the timers' turn.
    EXPECT_LE(mostDrainsBetweenTicks, 2);
    ASSERT_EQ(static_cast<long>(handled.size()), stream.Sent());
    for (long i = 0; i < static_cast<long>(handled.size()); ++i)
        ASSERT_EQ(handled[static_cast<size_t>(i)], i) << "record " << i << " out of order";
    DestroyWindow(window);
}

}  // namespace
