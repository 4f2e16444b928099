// Messages within one thread: send, post, retrieval order, filters, quota, wake descriptor.
#include <gmock/gmock.h>

#include <vector>

#include "test_winuser_support.h"

using namespace tw::test;
using ::testing::ElementsAre;

namespace {

using WinUserMessageTest = WinUserTest;

// A window handle of -1 given as the retrieval filter selects only messages posted with no window:
// in PeekLeavesOrTakesAndFilters it finds wParam 3, the one posted to nullptr, while the windows'
// messages 1 and 2 are queued ahead of it.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

TEST_F(WinUserMessageTest, SameThreadSendCallsTheProcedureDirectly) {
    bool inside = false;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_APP) return DefWindowProcA(hwnd, msg, wParam, lParam);
        inside = true;
        // The return value encodes both arguments, so a wrong result shows which one got lost:
        // wParam 4 and lParam 2 give 4 * 10 + 2 = 42.
        return static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageA(hwnd, WM_APP, 4, 2), 42);
    EXPECT_TRUE(inside);
    // With wParam 0 the result is the lParam alone, 0 * 10 + (-5) = -5, which checks that the sign
    // survives the LRESULT path.
    EXPECT_EQ(SendMessageA(hwnd, WM_APP, 0, -5), -5);  // negative results survive
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WinUserMessageTest, PostedMessagesComeInOrderThenQuit) {
    // Messages left over from earlier tests on this thread would shift the expected order, so the
    // queue starts empty.
    drainQueue();
    std::vector<WPARAM> dispatched;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) dispatched.push_back(wParam);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    // Every i with i % 3 == 0 goes to the thread rather than the window: 0, 3, …, 99 is 34 of the
    // 100 messages.
    for (WPARAM i = 0; i < 100; ++i) {
        // Thread and window messages interleave in one order.
        ASSERT_TRUE(i % 3 == 0 ? PostMessageA(nullptr, WM_USER, i, 0)
                               : PostMessageA(hwnd, WM_USER, i, 0));
    }
    // WM_QUIT waits for the posted messages already queued, and for those posted after it.
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 100, 0));

    std::vector<WPARAM> retrieved;
    MSG msg{};
    BOOL r;
    while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        retrieved.push_back(msg.wParam);
        // Message 100 was posted to the window after WM_QUIT, so it is the one multiple of 3
        // (well, 100 is not one, but the check excludes it explicitly) that must carry a window.
        EXPECT_EQ(msg.hwnd, msg.wParam % 3 == 0 && msg.wParam != 100 ? nullptr : hwnd);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // 100 from the loop plus the one posted after PostQuitMessage; WM_QUIT itself ends the loop
    // and is not pushed.
    ASSERT_EQ(retrieved.size(), 101u);
    for (WPARAM i = 0; i < retrieved.size(); ++i) EXPECT_EQ(retrieved[i], i);
    // 101 messages minus the 34 thread messages leaves 67 that reach the procedure through
    // DispatchMessageA.
    EXPECT_EQ(dispatched.size(), 101u - 34u);  // thread messages have no procedure
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT came twice";
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WinUserMessageTest, PeekLeavesOrTakesAndFilters) {
    drainQueue();
    Handler none;
    HWND a = create(&none);
    HWND b = create(&none);
    ASSERT_TRUE(a && b);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 3, 0));

    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 1u) << "PM_NOREMOVE took the message";
    }
    struct Case {
        const char* name;
        HWND filter;
        UINT min, max;
        WPARAM expected;  // 0: none matches
    };
    // A min and max of 0 means no range filter. Both windows' messages lie below WM_APP, so "range
    // skips the first" drops WM_USER + 1 and finds b's. WM_USER + 1 lies above WM_USER, so "range
    // below everything" matches nothing.
    const Case cases[] = {
        {"window b only", b, 0, 0, 2},
        {"thread messages only", kThreadOnly, 0, 0, 3},
        {"range skips the first", nullptr, WM_USER + 2, WM_APP, 2},
        {"range of one", nullptr, WM_APP, WM_APP, 3},
        {"window and range disagree", a, WM_USER + 2, WM_USER + 2, 0},
        {"range below everything", nullptr, WM_NULL + 1, WM_USER, 0},
    };
    // Every case peeks with PM_NOREMOVE, so each one sees the same three messages no matter which
    // cases ran before it.
    for (const auto& c : cases) {
        const BOOL found = PeekMessageA(&msg, c.filter, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(found, c.expected != 0) << c.name;
        if (found) {
            EXPECT_EQ(msg.wParam, c.expected) << c.name;
        }
    }

    std::vector<WPARAM> order;
    // Filtering for thread messages takes message 3 out of posting order. The unfiltered loop then
    // returns 1 and 2 in the order they were posted.
    ASSERT_TRUE(PeekMessageA(&msg, kThreadOnly, 0, 0, PM_REMOVE));
    order.push_back(msg.wParam);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) order.push_back(msg.wParam);
    EXPECT_THAT(order, ElementsAre(3, 1, 2));
    EXPECT_TRUE(DestroyWindow(a));
    EXPECT_TRUE(DestroyWindow(b));
}

TEST_F(WinUserMessageTest, RetrievalRejectsBadArguments) {
    Handler none;
    HWND stale = create(&none);
    ASSERT_TRUE(DestroyWindow(stale));
    MSG msg{};
    SetLastError(0);
    // A filter on a destroyed window could never match anything, so GetMessageA fails with -1
    // instead of blocking.
    EXPECT_EQ(GetMessageA(&msg, stale, 0, 0), -1) << "would wait forever";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(PeekMessageA(&msg, stale, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // A null MSG pointer is rejected before the queue is looked at, and PeekMessageA and
    // DispatchMessageA do the same below.
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WinUserMessageTest, DestroyedWindowLeavesNoPostedMessages) {
    drainQueue();
    int delivered = 0;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) ++delivered;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    HWND doomed = create(&h);
    HWND kept = create(&h);
    ASSERT_TRUE(doomed && kept);
    ASSERT_TRUE(PostMessageA(doomed, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(kept, WM_USER, 2, 0));
    ASSERT_TRUE(PostMessageA(doomed, WM_USER, 3, 0));
    // Destroying the window removes its queued messages 1 and 3 and keeps message 2 for the other
    // window, so the procedure runs only once afterwards.
    ASSERT_TRUE(DestroyWindow(doomed));

    MSG msg{};
    std::vector<WPARAM> left;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        left.push_back(msg.wParam);
        DispatchMessageA(&msg);
    }
    EXPECT_THAT(left, ElementsAre(2));
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(DestroyWindow(kept));
}

TEST_F(WinUserMessageTest, PostingStopsAtTheQuota) {
    drainQueue();
    Handler none;
    HWND hwnd = create(&none);
    ASSERT_NE(hwnd, nullptr);
    int accepted = 0;
    while (accepted < 20000 && PostMessageA(hwnd, WM_USER, accepted, 0)) ++accepted;
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    SetLastError(0);
    // Thread messages count against the same queue's quota as window messages, so a full queue
    // refuses them as well.
    EXPECT_FALSE(PostThreadMessageA(kernelThreadId(), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0)) << "room freed by the retrieval";
    // Destroying the window frees the whole queue.
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Every remaining message was addressed to the destroyed window, so after the destroy the
    // queue is empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(WinUserThreadMessageTest, PostThreadMessageToSelfAndToNobody) {
    drainQueue();
    ASSERT_TRUE(PostThreadMessageA(kernelThreadId(), WM_APP + 5, 11, 12));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_APP + 5);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 12);
    // A message with no window has no procedure to call, so DispatchMessageA returns 0.
    EXPECT_EQ(DispatchMessageA(&msg), 0);

    // A thread that has ended has no queue any more.
    DWORD ended = 0;
    // The thread posts to itself so that it owns a queue, records its id, and has ended by the
    // time join returns. The recorded id then names a thread without a queue.
    std::thread([&] {
        PostMessageA(nullptr, WM_NULL, 0, 0);  // gives the thread a queue
        ended = kernelThreadId();
    }).join();
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(ended, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST(WinUserWakeFdTest, ReadableExactlyWhileSomethingIsQueued) {
    drainQueue();
    const int fd = TwGetThreadQueueWakeFd();
    ASSERT_GE(fd, 0) << GetLastError();
    // Repeated calls return the same descriptor, so a caller can register it once in its poll set.
    EXPECT_EQ(TwGetThreadQueueWakeFd(), fd);
    EXPECT_FALSE(readable(fd));

    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 2, 0));
    EXPECT_TRUE(readable(fd));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(readable(fd)) << "PM_NOREMOVE left a message";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(readable(fd)) << "one message is still queued";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The descriptor goes unreadable only when the last queued message is taken, not when one of
    // them is.
    EXPECT_FALSE(readable(fd)) << "stays readable on an empty queue: a busy loop";

    PostQuitMessage(0);
    EXPECT_TRUE(readable(fd));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(readable(fd));

    // Emptied by GetMessageA too, not only by PeekMessageA.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 3, 0));
    EXPECT_TRUE(readable(fd));
    // A message is already queued, so GetMessageA returns TRUE without blocking and empties the
    // queue as it does so.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_FALSE(readable(fd));
}

// The high word is what waits now, the low word what came since the thread last looked; a send
// from another thread counts as a send, WM_QUIT as posted.
TEST_F(WinUserMessageTest, QueueStatusTellsWhatWaitsAndWhatCameSinceTheLastLook) {
    drainQueue();
    constexpr UINT kAll = QS_SENDMESSAGE | QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    constexpr DWORD kPosted = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    EXPECT_EQ(GetQueueStatus(kAll), 0u);
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    // The first look reports the posted message in both words: it waits now, and it is new since
    // the last look.
    EXPECT_EQ(GetQueueStatus(kAll), (kPosted << 16) | kPosted);
    // Looking clears the low word, while the high word still reports the message that is waiting.
    EXPECT_EQ(GetQueueStatus(kAll), kPosted << 16) << "looked at already";
    EXPECT_EQ(GetQueueStatus(QS_SENDMESSAGE), 0u) << "a kind not asked for";
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetQueueStatus(kAll), 0u);
    PostQuitMessage(0);
    // The low word was not checked here because the exact value it has after PostQuitMessage is
    // not pinned down.
    EXPECT_EQ(HIWORD(GetQueueStatus(kAll)), kPosted);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    Handler h = [](HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return m == WM_APP ? 3 : DefWindowProcA(hwnd, m, wParam, lParam);
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    // The send comes from another thread, so it waits for this thread to process it. That makes
    // the wake descriptor readable and sets QS_SENDMESSAGE.
    auto sender = runDetached([hwnd] { return SendMessageA(hwnd, WM_APP, 0, 0); });
    ASSERT_TRUE(readable(TwGetThreadQueueWakeFd(), 20000));
    EXPECT_EQ(GetQueueStatus(kAll), (DWORD{QS_SENDMESSAGE} << 16) | QS_SENDMESSAGE);
    // No posted message is waiting, so the peek returns FALSE. Along the way it delivers the
    // pending send to the procedure, which lets the sender finish with 3.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(finishes(sender));
    EXPECT_EQ(sender.get(), 3);
    // Once the send has been handled, nothing is waiting and nothing new has arrived.
    EXPECT_EQ(GetQueueStatus(kAll), 0u);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

}  // namespace
