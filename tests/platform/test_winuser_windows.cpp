// Window classes, window creation and destruction, window data.
#include <gmock/gmock.h>

#include <vector>

#include "test_winuser_support.h"

using namespace tw::test;
using ::testing::ElementsAre;

namespace {

// A window procedure that answers every message with 0. It serves as a valid procedure where the
// test only checks class registration and sends no messages.
LRESULT CALLBACK zeroProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Pairs a WNDCLASSA that must be refused with a label, which is streamed into each expectation so
// that a failure names its case.
struct BadClassCase {
    const char* fault;
    WNDCLASSA wc;
};

TEST(WinUserClassTest, RejectsMalformedClasses) {
    // Each case leaves every other field zero or null, so only the named fault can cause the
    // refusal.
    const BadClassCase cases[] = {
        {"no window procedure",
         {0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "TwBad1"}},
        {"no class name",
         {0, DefWindowProcA, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"empty class name",
         {0, DefWindowProcA, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, ""}},
        {"an atom for a name",
         {0, DefWindowProcA, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
          MAKEINTATOM(0xC001)}},
        {"negative class extra",
         {0, DefWindowProcA, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "TwBad2"}},
        {"negative window extra",
         {0, DefWindowProcA, 0, -8, nullptr, nullptr, nullptr, nullptr, nullptr, "TwBad3"}},
    };
    for (const auto& c : cases) {
        // The last error is cleared before each call, so the code checked afterwards can only come
        // from that call and not from an earlier case.
        SetLastError(0);
        EXPECT_EQ(RegisterClassA(&c.wc), 0) << c.fault;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.fault;
    }
    SetLastError(0);
    // A null structure pointer must also be refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WinUserClassTest, SecondRegistrationFailsUntilUnregistered) {
    WNDCLASSA wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = zeroProc;
    wc.lpszClassName = "TwTwice";
    // The class stays registered through the duplicate checks and is removed at the end, so other
    // tests can reuse the name.
    const ATOM first = RegisterClassA(&wc);
    ASSERT_NE(first, 0);

    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    // Class names ignore case, so a different spelling is the same class.
    wc.lpszClassName = "TWTWICE";
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // Unregistering with a lowercase spelling removes the class, so a second unregister finds
    // nothing and reports ERROR_CLASS_DOES_NOT_EXIST.
    ASSERT_TRUE(UnregisterClassA("twtwice", nullptr));
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassA("TwTwice", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    // Registration works again once the class is gone, here under the "TWTWICE" spelling still
    // held in wc.
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_TRUE(UnregisterClassA("TwTwice", nullptr));
}

TEST(WinUserClassTest, UnregisterRefusedWhileWindowsExist) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TwBusyClass";
    const ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    // Created through the atom: the same class as the name.
    HWND hwnd = CreateWindowExA(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    // The last error is streamed so that a failed creation shows why it was refused.
    ASSERT_NE(hwnd, nullptr) << GetLastError();

    SetLastError(0);
    // The live window counts against the class, so unregistering it by name is refused with
    // ERROR_CLASS_HAS_WINDOWS.
    EXPECT_FALSE(UnregisterClassA("TwBusyClass", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    ASSERT_TRUE(DestroyWindow(hwnd));
    // After the window is destroyed, unregistering through the atom succeeds, which shows that the
    // atom and the name reach one class.
    EXPECT_TRUE(UnregisterClassA(MAKEINTATOM(atom), nullptr));
}

TEST(WinUserClassTest, CreateFailsForUnknownClassOrParent) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, "TwNoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    SetLastError(0);
    // A null class name is reported the same way as an unknown one.
    EXPECT_EQ(
        CreateWindowExA(0, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TwParentCheck";
    ASSERT_NE(RegisterClassA(&wc), 0);
    SetLastError(0);
    // The class exists, but 0x1234 was never handed out as a handle, so creation fails on the
    // parent with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(CreateWindowExA(0, "TwParentCheck", nullptr, 0, 0, 0, 0, 0,
                              reinterpret_cast<HWND>(0x1234), nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // The class holds no window from the failed call.
    EXPECT_TRUE(UnregisterClassA("TwParentCheck", nullptr));
}

using WinUserWindowTest = WinUserTest;

TEST_F(WinUserWindowTest, CreationAndDestructionMessagesInOrder) {
    std::vector<UINT> seen;
    bool validDuringDestroy = false;
    const void* createParams = nullptr;
    std::string className;
    // Records every message in order. At WM_CREATE it takes lpCreateParams and the class name from
    // the CREATESTRUCTA, and at WM_DESTROY it checks that the handle is still valid. Everything is
    // then passed on to DefWindowProcA.
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        seen.push_back(msg);
        if (msg == WM_CREATE) {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            createParams = cs->lpCreateParams;
            className = cs->lpszClass;
        }
        if (msg == WM_DESTROY) validDuringDestroy = IsWindow(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr) << GetLastError();
    EXPECT_TRUE(IsWindow(hwnd));
    // The pointer given to create arrives as lpCreateParams, and the class name is the fixture's
    // own.
    EXPECT_EQ(createParams, &h);
    EXPECT_EQ(className, m_className);
    EXPECT_THAT(seen, ElementsAre(WM_NCCREATE, WM_CREATE));

    seen.clear();
    ASSERT_TRUE(DestroyWindow(hwnd));
    // Destruction sends WM_DESTROY and then WM_NCDESTROY. The handle is still valid during the
    // first message and invalid once DestroyWindow returns.
    EXPECT_THAT(seen, ElementsAre(WM_DESTROY, WM_NCDESTROY));
    EXPECT_TRUE(validDuringDestroy);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WinUserWindowTest, RefusedCreationLeavesNoWindow) {
    struct Case {
        const char* name;
        UINT refusing;
        LRESULT refusal;
        std::vector<UINT> expected;
    };
    // Refusing WM_NCCREATE skips WM_CREATE and WM_DESTROY but still delivers WM_NCDESTROY.
    // Refusing WM_CREATE with -1 runs the full teardown.
    const Case cases[] = {
        {"WM_NCCREATE returns FALSE", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {"WM_CREATE returns -1", WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const auto& c : cases) {
        std::vector<UINT> seen;
        HWND seenHwnd = nullptr;
        Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            seen.push_back(msg);
            // The last handle the handler saw is kept, so the test can check that the refused
            // window does not outlive the call.
            seenHwnd = hwnd;
            if (msg == c.refusing) return c.refusal;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        };
        SetLastError(0);
        EXPECT_EQ(create(&h), nullptr) << c.name;
        // Either refusal makes creation return null with ERROR_CANCELLED.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED)) << c.name;
        EXPECT_EQ(seen, c.expected) << c.name;
        EXPECT_FALSE(IsWindow(seenHwnd)) << c.name;
    }
    // Unregistering the fixture's class succeeds only if neither refused window is still counted
    // against it.
    EXPECT_TRUE(UnregisterClassA(m_className.c_str(), nullptr)) << "a refused window remained";
}

TEST_F(WinUserWindowTest, StaleAndBogusHandlesFailEveryCall) {
    Handler none;
    HWND stale = create(&none);
    ASSERT_NE(stale, nullptr);
    ASSERT_TRUE(DestroyWindow(stale));
    // A new window must not bring the stale handle back to life.
    HWND fresh = create(&none);
    ASSERT_NE(fresh, nullptr);
    // The new window must get a handle value that differs from the destroyed one.
    EXPECT_NE(fresh, stale);

    // A destroyed handle, null, a value never handed out, and the broadcast and message-only
    // pseudo-handles: none of these names a window.
    const HWND bad[] = {stale, nullptr, reinterpret_cast<HWND>(0x1234), HWND_BROADCAST,
                        HWND_MESSAGE};
    for (HWND h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        EXPECT_FALSE(IsWindow(h));
        // Each call is wrapped as a predicate that is true when the call reports failure, so a
        // single loop checks both the failing result and ERROR_INVALID_WINDOW_HANDLE.
        const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
            {"DestroyWindow", [&] { return DestroyWindow(h) == FALSE; }},
            {"SendMessageA", [&] { return SendMessageA(h, WM_USER, 1, 2) == 0; }},
            {"SetWindowLongPtrA", [&] { return SetWindowLongPtrA(h, GWLP_USERDATA, 5) == 0; }},
            {"GetWindowLongPtrA", [&] { return GetWindowLongPtrA(h, GWLP_USERDATA) == 0; }},
            {"GetWindowThreadProcessId", [&] { return GetWindowThreadProcessId(h, nullptr) == 0; }},
        };
        for (const auto& [name, call] : calls) {
            SetLastError(0);
            EXPECT_TRUE(call()) << name;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << name;
        }
        if (h != nullptr) {  // NULL is the calling thread's queue for these two
            SetLastError(0);
            EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
            // The MSG carries the bad handle directly, so DispatchMessageA must check hwnd itself
            // rather than rely on the message having been posted.
            const MSG msg{h, WM_USER, 0, 0, 0, {}};
            SetLastError(0);
            EXPECT_EQ(DispatchMessageA(&msg), 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        }
    }
    // The fresh window must survive all of the failing calls.
    EXPECT_TRUE(IsWindow(fresh));
    EXPECT_TRUE(DestroyWindow(fresh));
}

TEST_F(WinUserWindowTest, WindowLongsKeepValuesAndCheckIndexes) {
    Handler none;
    HWND hwnd = create(&none);
    ASSERT_NE(hwnd, nullptr);
    // GWLP_USERDATA holds the handler from creation (see handlerProc).
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, 42), reinterpret_cast<LONG_PTR>(&none));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 42);
    // Each set returns the value it replaces, so 42 comes back here.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0), 42);

    // Two LONG_PTRs of extra bytes, registered by the fixture.
    const int last = static_cast<int>(sizeof(LONG_PTR));
    // Offsets are in bytes. With an 8-byte LONG_PTR the two slots sit at 0 and 8, and unused extra
    // bytes start at 0, which is what both setters return.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, 0, -7), 0);
    EXPECT_EQ(SetWindowLongPtrA(hwnd, last, 9), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), -7);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, last), 9);

    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE), static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE),
              reinterpret_cast<LONG_PTR>(GetModuleHandleA(nullptr)));

    // With last at 8, index 9 runs one byte past the 16 extra bytes and 16 starts beyond them. -3
    // and -1000 are negative indexes that are not served. Each read and write must fail with
    // ERROR_INVALID_INDEX.
    for (int index : {last + 1, 2 * last, -3, -1000}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, index), 0) << index;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtrA(hwnd, index, 1), 0) << index;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
    }
    SetLastError(0);
    // A null procedure is refused with ERROR_INVALID_PARAMETER, not as a bad index.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

// Answers 77 only to WM_USER, so a 77 proves that this procedure, not the replaced one, handled
// the message.
LRESULT CALLBACK answer77(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_USER ? 77 : 0; }

TEST_F(WinUserWindowTest, ReplacedProcedureGetsTheMessages) {
    Handler h = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
    HWND hwnd = create(&h);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 1);
    // The value returned is the previous procedure, the fixture's handlerProc. From then on,
    // messages skip the Handler.
    const LONG_PTR old =
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&answer77));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(&handlerProc));
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 77);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WinUserWindowTest, DefaultCloseDestroysTheWindow) {
    Handler none;
    HWND hwnd = create(&none);
    ASSERT_NE(hwnd, nullptr);
    // WM_CLOSE without handling of its own destroys the window, so the handle is invalid once
    // SendMessageA returns 0.
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WinUserWindowTest, OnlyTheOwnerThreadDestroys) {
    Handler none;
    HWND hwnd = create(&none);
    ASSERT_NE(hwnd, nullptr);
    DWORD pid = 0;
    // The window belongs to the creating thread, reported by its kernel thread id, and to this
    // process.
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), kernelThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

    // The destroy is tried from another thread. The pair carries the BOOL and the error back,
    // because the last error belongs to the thread that set it.
    auto other = runDetached([hwnd] {
        SetLastError(0);
        const BOOL destroyed = DestroyWindow(hwnd);
        return std::make_pair(destroyed, GetLastError());
    });
    ASSERT_TRUE(finishes(other));
    const auto [destroyed, error] = other.get();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The refused destroy leaves the window intact, so the owner thread can still destroy it.
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(WinUserModuleTest, ProgramInstanceOnly) {
    HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_NE(self, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), self);
    SetLastError(0);
    // Only the program's own module is known: a named module, here the C library, gives null with
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleHandleA("libc.so.6"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
