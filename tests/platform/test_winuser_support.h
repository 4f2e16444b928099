// Helpers shared by the window and message-queue tests.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tw_winuser.h"

namespace tw::test {

// Bounds a wait that would otherwise hang; never a statement about speed.
constexpr auto kHangLimit = std::chrono::seconds(20);

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Window procedure of every test class: the window's Handler comes in lpCreateParams and is kept
// in GWLP_USERDATA; messages before that (none, if creation works) and unhandled ones go to
// DefWindowProcA.
inline LRESULT CALLBACK handlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (handler != nullptr && *handler) return (*handler)(hwnd, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Registers a class named after the running test, so that tests never share one.
class WinUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_className = std::string("TwTest.") + info->test_suite_name() + "." + info->name();
        WNDCLASSA wc{};
        wc.lpfnWndProc = handlerProc;
        wc.lpszClassName = m_className.c_str();
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        ASSERT_NE(RegisterClassA(&wc), 0) << GetLastError();
    }

    // Lets --gtest_repeat register the class again. It fails, harmlessly, where a test left a
    // window behind or unregistered the class itself.
    void TearDown() override { UnregisterClassA(m_className.c_str(), nullptr); }

    // The handler must outlive the window.
    HWND create(Handler* handler) {
        return CreateWindowExA(0, m_className.c_str(), "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                               nullptr, GetModuleHandleA(nullptr), handler);
    }

    std::string m_className;
};

inline DWORD kernelThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// Whether fd becomes readable within timeoutMs (0: right now).
inline bool readable(int fd, int timeoutMs = 0) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

// Runs f on a detached thread: a test that fails because f hangs still ends.
template <class F>
auto runDetached(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    std::thread([promise, f]() mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
    }).detach();
    return future;
}

template <class T>
bool finishes(std::future<T>& f) {
    return f.wait_for(kHangLimit) == std::future_status::ready;
}

// Empties the calling thread's queue: tests run one after another on the main thread.
inline void drainQueue() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Pumps the calling thread's queue with GetMessageA until WM_QUIT.
inline void pumpUntilQuit() {
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

}  // namespace tw::test
