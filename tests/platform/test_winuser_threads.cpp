// Messages between threads: blocking sends, their release, ordering, wake-ups, load.
#include <gmock/gmock.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "test_winuser_support.h"

using namespace tw::test;
using ::testing::ElementsAre;

namespace {

using WinUserThreadTest = WinUserTest;

constexpr UINT kRecordMessage = WM_USER + 1001;  // the reader's hand-over message
constexpr int kHangLimitMs =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit).count());

enum class Loop { GetMessage, WakeFd };

// A thread that owns one window of the test's class and runs a message loop until WM_QUIT, then
// destroys the window and ends. Thread messages are handed to the window's procedure too.
class OwnerThread final {
public:
    OwnerThread(std::string className, Handler* handler, Loop loop = Loop::GetMessage) {
        std::promise<void> ready;
        auto readyFuture = ready.get_future();
        auto done = std::make_shared<std::promise<void>>();
        m_done = done->get_future();
        m_thread = std::thread([this, className, handler, loop, &ready, done] {
            m_hwnd = CreateWindowExA(0, className.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, nullptr, handler);
            m_threadId = kernelThreadId();
            ready.set_value();
            if (m_hwnd != nullptr) {
                loop == Loop::GetMessage ? pumpWithGetMessage() : pumpWithWakeFd();
                DestroyWindow(m_hwnd);
            }
            done->set_value();
        });
        readyFuture.wait();
    }
    OwnerThread(const OwnerThread&) = delete;
    OwnerThread& operator=(const OwnerThread&) = delete;
    ~OwnerThread() { stop(); }

    HWND hwnd() const { return m_hwnd; }
    DWORD threadId() const { return m_threadId; }
    int threadMessages() const { return m_threadMessages; }
    int emptyWakeups() const { return m_emptyWakeups; }
    bool missedWakeup() const { return m_missedWakeup; }

    // Called by a handler on the owner thread for every sent message it handles, so that the
    // descriptor loop can tell a round that handled only sends from a round with nothing to do.
    void noteSentHandled() { m_sentHandled = true; }

    void stop() {
        if (!m_thread.joinable()) return;
        PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        if (m_done.wait_for(kHangLimit) == std::future_status::ready) {
            m_thread.join();
        } else {
            ADD_FAILURE() << "the owner thread did not end";
            m_thread.detach();
        }
    }

private:
    void dispatch(const MSG& msg) {
        if (msg.hwnd == nullptr) {
            ++m_threadMessages;
            SendMessageA(m_hwnd, msg.message, msg.wParam, msg.lParam);
        } else {
            DispatchMessageA(&msg);
        }
    }

    void pumpWithGetMessage() {
        MSG msg{};
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) dispatch(msg);
    }

    // What a Qt event loop does with the descriptor.
    void pumpWithWakeFd() {
        const int fd = TwGetThreadQueueWakeFd();
        for (;;) {
            if (!readable(fd, kHangLimitMs)) {
                m_missedWakeup = true;
                return;
            }
            m_sentHandled = false;
            MSG msg{};
            bool posted = false;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                posted = true;
                if (msg.message == WM_QUIT) return;
                dispatch(msg);
            }
            // Readable although nothing was queued: a loop watching it would spin.
            if (!posted && !m_sentHandled) ++m_emptyWakeups;
        }
    }

    std::thread m_thread;
    std::future<void> m_done;
    HWND m_hwnd = nullptr;
    DWORD m_threadId = 0;
    std::atomic<int> m_threadMessages{0};
    std::atomic<int> m_emptyWakeups{0};
    std::atomic<bool> m_missedWakeup{false};
    bool m_sentHandled = false;  // owner thread only
};

TEST_F(WinUserThreadTest, CrossThreadSendRunsOnOwnerAndReturnsItsResult) {
    std::atomic<int> wrongThread{0};
    DWORD owner = 0;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_APP) return DefWindowProcA(hwnd, msg, wParam, lParam);
        if (kernelThreadId() != owner) ++wrongThread;
        return static_cast<LRESULT>(wParam) * 3 + lParam;
    };
    OwnerThread thread(m_className, &h);
    ASSERT_NE(thread.hwnd(), nullptr);
    owner = GetWindowThreadProcessId(thread.hwnd(), nullptr);
    EXPECT_EQ(owner, thread.threadId());
    EXPECT_NE(owner, kernelThreadId());

    auto sender = runDetached([hwnd = thread.hwnd()] {
        int mismatches = 0;
        for (int i = 0; i < 1000; ++i) {
            if (SendMessageA(hwnd, WM_APP, i, -i) != 2 * i) ++mismatches;
        }
        return mismatches;
    });
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender.get(), 0);
    EXPECT_EQ(wrongThread, 0);
}

TEST_F(WinUserThreadTest, SenderStaysBlockedUntilTheProcedureReturns) {
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future();
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != kRecordMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
        entered.set_value();
        releaseFuture.wait();
        // The buffer belongs to the sender; it is only valid while the sender waits.
        *reinterpret_cast<int*>(wParam) += 1;
        return 99;
    };
    OwnerThread thread(m_className, &h);
    ASSERT_NE(thread.hwnd(), nullptr);

    auto sender = runDetached([hwnd = thread.hwnd()] {
        int record = 41;
        const LRESULT r = SendMessageA(hwnd, kRecordMessage, reinterpret_cast<WPARAM>(&record), 0);
        return std::make_pair(r, record);
    });
    ASSERT_EQ(entered.get_future().wait_for(kHangLimit), std::future_status::ready);
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the send returned while the procedure was still running";
    release.set_value();
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender.get(), std::make_pair(LRESULT{99}, 42));
}

TEST_F(WinUserThreadTest, DestroyReleasesEveryBlockedSender) {
    int handled = 0;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == kRecordMessage) ++handled;
        return msg == kRecordMessage ? 1 : DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    // This thread owns the window and never pumps, so the sends can only end by the destroy.
    drainQueue();
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    const int fd = TwGetThreadQueueWakeFd();
    ASSERT_GE(fd, 0);

    std::vector<std::future<std::pair<LRESULT, DWORD>>> senders;
    for (int i = 0; i < 5; ++i) {
        senders.push_back(runDetached([hwnd] {
            SetLastError(0);
            const LRESULT r = SendMessageA(hwnd, kRecordMessage, 0, 0);
            return std::make_pair(r, GetLastError());
        }));
    }
    ASSERT_TRUE(readable(fd, kHangLimitMs)) << "no send reached the owner";
    ASSERT_TRUE(DestroyWindow(hwnd));
    for (auto& s : senders) {
        ASSERT_TRUE(finishes(s));
        const auto [result, error] = s.get();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    EXPECT_EQ(handled, 0) << "a send was handled after the window was destroyed";
    EXPECT_FALSE(readable(fd)) << "released sends left the queue looking busy";
}

TEST_F(WinUserThreadTest, OwnerThreadExitReleasesSendersAndInvalidatesWindows) {
    std::atomic<int> calls{0};
    Handler h = [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_NCCREATE && msg != WM_CREATE) ++calls;
        return msg == WM_NCCREATE ? TRUE : 0;
    };
    std::promise<HWND> created;
    std::thread owner([&] {
        HWND hwnd = create(&h);
        const int fd = TwGetThreadQueueWakeFd();
        created.set_value(hwnd);
        // Ends, without a message loop and without DestroyWindow, once a send has arrived.
        readable(fd, kHangLimitMs);
    });
    const HWND hwnd = created.get_future().get();
    ASSERT_NE(hwnd, nullptr);
    auto sender = runDetached([hwnd] {
        SetLastError(0);
        const LRESULT r = SendMessageA(hwnd, kRecordMessage, 0, 0);
        return std::make_pair(r, GetLastError());
    });
    ASSERT_TRUE(finishes(sender)) << "a sender to an ended thread's window hangs";
    owner.join();
    const auto [result, error] = sender.get();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(calls, 0) << "procedures are not called after the thread ended";
    EXPECT_FALSE(IsWindow(hwnd));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(hwnd, kRecordMessage, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_TRUE(UnregisterClassA(m_className.c_str(), nullptr)) << "the window was not freed";
}

TEST_F(WinUserThreadTest, GetMessageHandlesSentBeforePosted) {
    constexpr UINT kKick = WM_APP, kPosted = WM_APP + 1, kSent = WM_APP + 2;
    std::vector<std::pair<UINT, WPARAM>> log;  // owner thread only until joined
    std::promise<void> startSender;
    Handler h = [&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg < kKick || msg > kSent) return DefWindowProcA(self, msg, wParam, lParam);
        log.emplace_back(msg, wParam);
        if (msg == kKick) {
            // Set up, on the owner thread while it is outside GetMessageA: one send pending,
            // then two posted messages behind it.
            startSender.set_value();
            readable(TwGetThreadQueueWakeFd(), kHangLimitMs);  // the send has arrived
            PostMessageA(self, kPosted, 1, 0);
            PostMessageA(self, kPosted, 2, 0);
        }
        if (msg == kPosted && wParam == 2) PostQuitMessage(0);
        return 5;
    };
    OwnerThread thread(m_className, &h);
    const HWND hwnd = thread.hwnd();
    ASSERT_NE(hwnd, nullptr);
    auto go = startSender.get_future();
    auto sender = runDetached([hwnd, go = go.share()] {
        go.wait();
        return SendMessageA(hwnd, kSent, 0, 0);
    });
    ASSERT_TRUE(PostMessageA(hwnd, kKick, 0, 0));
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender.get(), 5);
    thread.stop();
    EXPECT_THAT(
        log, ElementsAre(std::make_pair(kKick, WPARAM{0}), std::make_pair(kSent, WPARAM{0}),
                         std::make_pair(kPosted, WPARAM{1}), std::make_pair(kPosted, WPARAM{2})));
}

TEST_F(WinUserThreadTest, WakeFdSignalsAnIncomingSend) {
    drainQueue();
    MSG msg{};
    Handler h = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return msg == kRecordMessage ? 7 : DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    const int fd = TwGetThreadQueueWakeFd();
    ASSERT_FALSE(readable(fd));
    auto sender = runDetached([hwnd] { return SendMessageA(hwnd, kRecordMessage, 0, 0); });
    ASSERT_TRUE(readable(fd, kHangLimitMs));
    // The send is handled inside PeekMessageA; nothing posted, so it reports no message.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender.get(), 7);
    EXPECT_FALSE(readable(fd));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WinUserThreadTest, ThrowingProcedureStillReleasesTheSender) {
    drainQueue();
    Handler h = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == kRecordMessage) throw std::runtime_error("decoder failed");
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    const int fd = TwGetThreadQueueWakeFd();
    auto sender = runDetached([hwnd] { return SendMessageA(hwnd, kRecordMessage, 0, 0); });
    ASSERT_TRUE(readable(fd, kHangLimitMs));
    MSG msg{};
    EXPECT_THROW(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), std::runtime_error);
    ASSERT_TRUE(finishes(sender)) << "the sender waits for a procedure that has unwound";
    EXPECT_EQ(sender.get(), 0);
    // The queue is usable afterwards: the lock was not left held.
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WinUserThreadTest, ThreadsSendingToEachOtherDoNotDeadlock) {
    constexpr UINT kPing = WM_APP, kEcho = WM_APP + 1, kDone = WM_APP + 2;
    constexpr int kRounds = 500;
    std::promise<HWND> hwndA, hwndB;
    auto futureA = hwndA.get_future().share();
    auto futureB = hwndB.get_future().share();

    // Each side pings the other kRounds times; every ping is answered after a nested echo
    // back to the pinging side, which is itself blocked in a send.
    auto side = [this](std::promise<HWND>& mine, std::shared_future<HWND> theirs) {
        HWND peer = nullptr;
        bool peerDone = false;
        Handler h = [&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            switch (msg) {
                case kPing:
                    return SendMessageA(peer, kEcho, wParam, 0) + 1;
                case kEcho:
                    return static_cast<LRESULT>(wParam) * 2;
                case kDone:
                    peerDone = true;
                    PostQuitMessage(0);
                    return 0;
                default:
                    return DefWindowProcA(self, msg, wParam, lParam);
            }
        };
        HWND self = create(&h);
        mine.set_value(self);
        peer = theirs.get();
        int wrong = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (SendMessageA(peer, kPing, i, 0) != 2 * i + 1) ++wrong;
        }
        PostMessageA(peer, kDone, 0, 0);
        // Keep serving until the peer has finished its own pings.
        while (!peerDone) pumpUntilQuit();
        DestroyWindow(self);
        return wrong;
    };
    auto a = runDetached([&] { return side(hwndA, futureB); });
    auto b = runDetached([&] { return side(hwndB, futureA); });
    ASSERT_TRUE(finishes(a)) << "deadlock";
    ASSERT_TRUE(finishes(b)) << "deadlock";
    EXPECT_EQ(a.get(), 0);
    EXPECT_EQ(b.get(), 0);
}

enum class Send { Plain, NoWait };

// A no-wait send's completion, for a sender that waits for it after all.
struct Completion {
    std::atomic<int> calls{0};
    LRESULT result = -1;
    pid_t thread = 0;
};

void CALLBACK noteCompletion(HWND, UINT, ULONG_PTR data, LRESULT result) {
    auto* c = reinterpret_cast<Completion*>(data);
    c->result = result;
    c->thread = static_cast<pid_t>(syscall(SYS_gettid));
    c->calls.fetch_add(1, std::memory_order_release);
    c->calls.notify_all();
}

LRESULT sendAs(Send kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (kind) {
        case Send::Plain:
            return SendMessageA(hwnd, msg, wParam, lParam);
        case Send::NoWait: {
            Completion c;
            if (!TwSendMessageNoWaitA(hwnd, msg, wParam, lParam, noteCompletion,
                                      reinterpret_cast<ULONG_PTR>(&c)))
                return -1;
            c.calls.wait(0, std::memory_order_acquire);
            return c.result;
        }
    }
    return -1;
}

const char* sendName(Send kind) {
    switch (kind) {
        case Send::Plain:
            return "";
        case Send::NoWait:
            return "NoWait";
    }
    return "";
}

class WinUserStressTest : public WinUserTest,
                          public ::testing::WithParamInterface<std::tuple<Loop, Send>> {};

TEST_P(WinUserStressTest, ManySendersCountsMatchAndOrderHolds) {
    constexpr int kSenders = 6;
    constexpr int kSends = 3000;
    constexpr int kPostEvery = 10;
    constexpr UINT kSend = WM_APP, kPost = WM_APP + 1;
    // Owner thread only until joined.
    std::vector<int> lastSent(kSenders, -1), lastPosted(kSenders, -1);
    int sends = 0, posts = 0, outOfOrder = 0;
    OwnerThread* owner = nullptr;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const int who = static_cast<int>(wParam);
        const int seq = static_cast<int>(lParam);
        if (msg == kSend) {
            ++sends;
            owner->noteSentHandled();
            if (seq <= lastSent[who]) ++outOfOrder;
            lastSent[who] = seq;
            return seq * kSenders + who;
        }
        if (msg == kPost) {
            ++posts;
            if (seq <= lastPosted[who]) ++outOfOrder;
            lastPosted[who] = seq;
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    const Loop loop = std::get<0>(GetParam());
    const Send kind = std::get<1>(GetParam());
    OwnerThread thread(m_className, &h, loop);
    owner = &thread;
    ASSERT_NE(thread.hwnd(), nullptr);

    std::vector<std::future<int>> senders;
    for (int who = 0; who < kSenders; ++who) {
        senders.push_back(runDetached([who, kind, hwnd = thread.hwnd(), tid = thread.threadId()] {
            int failures = 0;
            for (int seq = 0; seq < kSends; ++seq) {
                if (sendAs(kind, hwnd, kSend, who, seq) != seq * kSenders + who) ++failures;
                if (seq % kPostEvery == 0) {
                    // Alternate window and thread messages; both must arrive.
                    const BOOL ok = (seq / kPostEvery) % 2 == 0
                                        ? PostMessageA(hwnd, kPost, who, seq)
                                        : PostThreadMessageA(tid, kPost, who, seq);
                    if (!ok) ++failures;
                }
            }
            return failures;
        }));
    }
    for (auto& s : senders) {
        ASSERT_TRUE(finishes(s));
        EXPECT_EQ(s.get(), 0);
    }
    // The WM_QUIT of stop() queues behind every posted message.
    thread.stop();
    EXPECT_FALSE(thread.missedWakeup());
    if (kind == Send::NoWait && loop == Loop::WakeFd) {
        // A no-wait send writes the descriptor after letting go of the lock: an owner that
        // emptied the queue in between finds it readable once with nothing to do. Left readable,
        // it would have the loop spin until the end instead, far past this bound.
        EXPECT_LE(thread.emptyWakeups(), kSenders * kSends / 100);
    } else {
        EXPECT_EQ(thread.emptyWakeups(), 0);
    }
    EXPECT_EQ(sends, kSenders * kSends);
    EXPECT_EQ(posts, kSenders * (kSends / kPostEvery));
    EXPECT_EQ(thread.threadMessages(), kSenders * (kSends / kPostEvery) / 2);
    EXPECT_EQ(outOfOrder, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, WinUserStressTest,
    ::testing::Combine(::testing::Values(Loop::GetMessage, Loop::WakeFd),
                       ::testing::Values(Send::Plain, Send::NoWait)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Loop::GetMessage ? "GetMessage" : "WakeFd") +
               sendName(std::get<1>(info.param));
    });

// A window whose procedure notes the order of the record messages it handles and answers each
// with 1000 + wParam; at the kDisturbAt-th it destroys its window or throws, as `ending` says.
struct DisturbedWindow {
    static constexpr int kDisturbAt = 3;
    DisturbedWindow() {
        handler = [this](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg != kRecordMessage) return DefWindowProcA(self, msg, wParam, lParam);
            order.push_back(static_cast<int>(wParam));
            if (static_cast<int>(order.size()) == kDisturbAt) {
                if (ending == "destroy") DestroyWindow(hwnd);
                if (ending == "throw") throw std::runtime_error("procedure failed");
            }
            return 1000 + static_cast<LRESULT>(wParam);
        };
    }
    // Handles everything queued, as a loop that goes on after a procedure threw.
    void Drain() {
        MSG msg{};
        bool threw = false;
        for (;;) {
            try {
                if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) break;
                DispatchMessageA(&msg);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        }
        EXPECT_EQ(threw, ending == "throw");
    }
    bool Handled(int i) const { return std::find(order.begin(), order.end(), i) != order.end(); }
    // Whether message i was the one at which the procedure threw.
    bool ThrewAt(int i) const {
        return ending == "throw" && Handled(i) && order[kDisturbAt - 1] == i;
    }
    // After Drain, of `sent` messages: handled in the order sent, all unless the window went.
    void CheckOrder(size_t sent) const {
        for (size_t k = 1; k < order.size(); ++k)
            EXPECT_LT(order[k - 1], order[k]) << "out of order";
        EXPECT_EQ(order.size(), ending == "destroy" ? size_t(kDisturbAt) : sent);
    }
    std::string ending;
    std::vector<int> order;  // owner thread only
    HWND hwnd = nullptr;
    Handler handler;
};

// Sends that all wait before the owner looks, taken by one drain of a DisturbedWindow with each
// ending.
class WinUserEndingTest : public WinUserTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        WinUserTest::SetUp();
        w.ending = GetParam();
        drainQueue();
        w.hwnd = create(&w.handler);
        ASSERT_NE(w.hwnd, nullptr);
        fd = TwGetThreadQueueWakeFd();
        ASSERT_GE(fd, 0);
    }
    DisturbedWindow w;
    int fd = -1;
};

// Whether a thread of this process sleeps in the kernel.
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Blocked senders: one drain handles them in the order they were sent, and every sender gets its
// own result back. What a window procedure does partway through the drain (destroying the
// window, throwing) must not keep a sender waiting or hand it another's result.
TEST_P(WinUserEndingTest, QueuedSendersAreHandledInOrderAndEachReleasedWithItsResult) {
    constexpr int kSenders = 8;
    const HWND hwnd = w.hwnd;

    // One at a time, each queued before the next starts, so that the order of sending is known:
    // nobody holds the queues' lock meanwhile, so a sender asleep is one blocked in its send.
    std::vector<std::future<std::pair<LRESULT, DWORD>>> senders;
    std::vector<std::atomic<pid_t>> tids(kSenders);
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(runDetached([hwnd, i, &tids] {
            SetLastError(0);
            tids[i] = static_cast<pid_t>(syscall(SYS_gettid));
            const LRESULT r = SendMessageA(hwnd, kRecordMessage, i, 0);
            return std::make_pair(r, GetLastError());
        }));
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (tids[i] == 0 || !asleep(tids[i])) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "sender " << i << " never sent";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(readable(fd));

    w.Drain();
    for (int i = 0; i < kSenders; ++i) {
        ASSERT_TRUE(finishes(senders[i])) << "sender " << i << " was never released";
        const auto [result, error] = senders[i].get();
        SCOPED_TRACE("sender " + std::to_string(i));
        if (!w.Handled(i)) {
            EXPECT_EQ(w.ending, "destroy") << "a send was left unhandled";
            EXPECT_EQ(result, 0);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        } else {
            EXPECT_EQ(result, w.ThrewAt(i) ? 0 : 1000 + i);
        }
    }
    w.CheckOrder(kSenders);
    EXPECT_FALSE(readable(fd)) << "a drained queue still looks busy";
    if (w.ending != "destroy") DestroyWindow(hwnd);
}


// No-wait sends: handled in the order sent, each completed exactly
// once on the owner thread with its own result, including those the window's destruction
// cancels (0) and the one whose procedure threw (0). A completion that never comes would leave a
// reader thread's record unanswered for good; one that comes twice would answer another record.
TEST_P(WinUserEndingTest, QueuedSendsAreHandledInOrderAndEachCompletedOnceWithItsResult) {
    constexpr int kSends = 8;
    const HWND hwnd = w.hwnd;
    std::vector<Completion> completions(kSends);
    auto sender = runDetached([&] {
        int refused = 0;
        for (int i = 0; i < kSends; ++i)
            if (!TwSendMessageNoWaitA(hwnd, kRecordMessage, i, 0, noteCompletion,
                                      reinterpret_cast<ULONG_PTR>(&completions[i])))
                ++refused;
        return refused;
    });
    ASSERT_TRUE(finishes(sender)) << "a no-wait send waited for the owner";
    EXPECT_EQ(sender.get(), 0);
    ASSERT_TRUE(readable(fd));
    for (auto& c : completions) EXPECT_EQ(c.calls.load(), 0) << "completed before it was handled";

    w.Drain();
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (int i = 0; i < kSends; ++i) {
        SCOPED_TRACE("send " + std::to_string(i));
        EXPECT_EQ(completions[i].calls.load(), 1);
        EXPECT_EQ(completions[i].thread, self);
        if (!w.Handled(i)) {
            EXPECT_EQ(w.ending, "destroy") << "a send was left unhandled";
        }
        const bool zero = !w.Handled(i) || w.ThrewAt(i);
        EXPECT_EQ(completions[i].result, zero ? 0 : 1000 + i);
    }
    w.CheckOrder(kSends);
    EXPECT_FALSE(readable(fd)) << "a drained queue still looks busy";
    if (w.ending != "destroy") DestroyWindow(hwnd);
    EXPECT_FALSE(TwSendMessageNoWaitA(hwnd, kRecordMessage, 0, 0, noteCompletion,
                                      reinterpret_cast<ULONG_PTR>(&completions[0])));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(completions[0].calls.load(), 1) << "a refused send was completed";
}

INSTANTIATE_TEST_SUITE_P(Endings, WinUserEndingTest,
                         ::testing::Values("plain", "destroy", "throw"),
                         [](const auto& info) { return std::string(info.param); });

// An owner thread that ends with no-wait sends queued completes each of them with 0, once.
TEST_F(WinUserThreadTest, OwnerThreadExitCompletesQueuedNoWaitSends) {
    constexpr int kSends = 3;
    Handler h = [](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return msg == kRecordMessage ? 7 : DefWindowProcA(self, msg, wParam, lParam);
    };
    std::promise<HWND> made;
    std::promise<void> leave;
    std::thread owner([&] {
        made.set_value(create(&h));
        leave.get_future().wait();  // ends without ever looking at its queue
    });
    const HWND hwnd = made.get_future().get();
    ASSERT_NE(hwnd, nullptr);
    std::vector<Completion> completions(kSends);
    for (auto& c : completions)
        EXPECT_TRUE(TwSendMessageNoWaitA(hwnd, kRecordMessage, 0, 0, noteCompletion,
                                         reinterpret_cast<ULONG_PTR>(&c)));
    leave.set_value();
    owner.join();
    for (auto& c : completions) {
        EXPECT_EQ(c.calls.load(), 1);
        EXPECT_EQ(c.result, 0);
    }
}

// Senders that send again as soon as they are released, faster than the owner handles them: each
// PeekMessageA must come back after the sends that waited when it was called, or a loop that
// watches the wake descriptor could not do anything else while the stream lasts. Nothing may be
// lost, doubled or reordered by sends left for a later call.
TEST_F(WinUserThreadTest, OnePeekHandlesOnlyTheSendsWaitingWhenItBegins) {
    constexpr int kSenders = 4;
    constexpr int kSends = 150;
    std::vector<std::vector<int>> seen(kSenders);  // owner (this) thread only
    size_t handled = 0;
    Handler h = [&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != kRecordMessage) return DefWindowProcA(self, msg, wParam, lParam);
        seen[wParam].push_back(static_cast<int>(lParam));
        ++handled;
        // Long enough for the sender just released to send again while this call is still
        // under way.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) {
        }
        return lParam * kSenders + static_cast<LRESULT>(wParam);
    };
    drainQueue();
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    const int fd = TwGetThreadQueueWakeFd();
    std::vector<std::future<int>> senders;
    for (int who = 0; who < kSenders; ++who) {
        senders.push_back(runDetached([hwnd, who] {
            int wrong = 0;
            for (int seq = 0; seq < kSends; ++seq)
                if (SendMessageA(hwnd, kRecordMessage, who, seq) != seq * kSenders + who)
                    ++wrong;
            return wrong;
        }));
    }
    size_t mostInOneCall = 0;
    int callsLeavingSends = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (handled < size_t{kSenders} * kSends && std::chrono::steady_clock::now() < deadline) {
        if (!readable(fd, 100)) continue;
        const size_t before = handled;
        MSG msg{};
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing was posted";
        mostInOneCall = std::max(mostInOneCall, handled - before);
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) != 0) {
            ++callsLeavingSends;
            EXPECT_TRUE(readable(fd)) << "sends wait, but a loop would not come back for them";
        }
    }
    for (auto& s : senders) {
        ASSERT_TRUE(finishes(s));
        EXPECT_EQ(s.get(), 0) << "a sender got another's result";
    }
    // Each sender has at most one send queued at a time.
    EXPECT_LE(mostInOneCall, size_t{kSenders});
    // Else no send ever came in while a call was under way, and the bound went untested.
    EXPECT_GT(callsLeavingSends, 0);
    std::vector<int> expected(kSends);
    for (int k = 0; k < kSends; ++k) expected[k] = k;
    for (int who = 0; who < kSenders; ++who) EXPECT_EQ(seen[who], expected) << "sender " << who;
    EXPECT_FALSE(readable(fd));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

}  // namespace
