// Window classes and windows.
#include <unistd.h>

#include <cstring>

#include "winuser_state.h"

using namespace tw::winuser;

namespace {

// Caps cbWndExtra in RegisterClassA, so a window's zero-filled extra bytes never exceed 4096.
// cbClsExtra is only checked for being non-negative.
constexpr int kMaxExtraBytes = 4096;

// A pointer value up to 0xFFFF is taken as an atom, as MAKEINTATOM makes it, and is never
// dereferenced. MAKEINTATOM(0xC000), for example, is the pointer value 0xC000 and is looked up by
// number.
bool isAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

// Only ASCII A to Z are lowered; other bytes stay as they are, so "MyClass" and "MYCLASS" both
// give the key "myclass". The name must be a real string, not an atom.
std::string classKey(LPCSTR name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Called with lock held.
WindowClass* findClass(LPCSTR name) {
    State& s = state();
    // A null name finds nothing. An atom is looked up by number, and any other name by its folded
    // key.
    if (name == nullptr) return nullptr;
    if (isAtom(name)) {
        auto it = s.m_classesByAtom.find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
        return it == s.m_classesByAtom.end() ? nullptr : it->second;
    }
    auto it = s.m_classesByName.find(classKey(name));
    return it == s.m_classesByName.end() ? nullptr : it->second;
}

// Atoms of unregistered classes are handed out again, as the range is small. Called with lock
// held.
ATOM allocateAtom() {
    State& s = state();
    // Once it has wrapped, m_nextAtom cycles through 0xC000 to 0xFFFF, skipping atoms in use.
    // 0x4000 tries is the size of that range, so a full cycle that finds every atom taken returns
    // 0. Example: with m_nextAtom at 0xFFFF, that atom is tried and the next try starts at 0xC000.
    for (unsigned tries = 0; tries < 0x4000; ++tries) {
        const ATOM atom = s.m_nextAtom;
        s.m_nextAtom = atom == 0xFFFF ? 0xC000 : static_cast<ATOM>(atom + 1);
        if (s.m_classesByAtom.count(atom) == 0) return atom;
    }
    return 0;
}

// A window procedure call on the owner thread, for the creation and destruction messages.
// Returns false when the window is gone.
bool callOwnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    std::unique_lock lock(state().m_lock);
    Window* w = findWindow(hwnd);
    if (w == nullptr) return false;
    // The procedure is copied under the lock and called after unlocking. The lock is a plain
    // mutex, so a procedure that calls back into these functions would otherwise deadlock.
    WNDPROC proc = w->m_proc;
    lock.unlock();
    *result = proc(hwnd, msg, wParam, lParam);
    return true;
}

// Drops a window whose WM_NCCREATE failed: it only gets WM_NCDESTROY.
void abandonWindow(HWND hwnd) {
    // A window refused by WM_NCCREATE gets WM_NCDESTROY but never WM_DESTROY. The queue is read
    // under the lock, and runCancelledNoWait is called only after the lock is released, as in
    // DestroyWindow.
    LRESULT ignored = 0;
    callOwnProc(hwnd, WM_NCDESTROY, 0, 0, &ignored);
    ThreadQueue* owner = nullptr;
    {
        std::lock_guard lock(state().m_lock);
        owner = currentQueue();
        if (Window* w = findWindow(hwnd)) eraseWindow(w);
    }
    runCancelledNoWait(owner);
}

// Maps the indexes stored as plain LONG_PTR fields. GWLP_WNDPROC, GWLP_HINSTANCE and
// GWLP_HWNDPARENT have other types and are handled by the callers. Every other index, including
// extra-byte offsets, gives nullptr.
LONG_PTR* windowLong(Window* w, int index) {
    switch (index) {
        case GWLP_USERDATA:
            return &w->m_userData;
        case GWLP_ID:
            return &w->m_id;
        case GWL_STYLE:
            return &w->m_style;
        case GWL_EXSTYLE:
            return &w->m_exStyle;
        default:
            return nullptr;
    }
}

bool extraInRange(const Window* w, int index) {
    // The whole LONG_PTR must fit. With cbWndExtra 16 and an 8-byte LONG_PTR, index 8 fits (8 + 8
    // = 16) but index 9 does not. Unaligned offsets are accepted, hence the memcpy in the callers.
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->m_extra.size();
}

}  // namespace

TWAPI ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    // A class needs a non-empty string name. An atom is refused here because it could not be
    // stored as m_name.
    if (lpWndClass == nullptr || lpWndClass->lpfnWndProc == nullptr ||
        lpWndClass->lpszClassName == nullptr || isAtom(lpWndClass->lpszClassName) ||
        lpWndClass->lpszClassName[0] == '\0' || lpWndClass->cbClsExtra < 0 ||
        lpWndClass->cbWndExtra < 0 || lpWndClass->cbWndExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = state();
    std::lock_guard lock(s.m_lock);
    std::string key = classKey(lpWndClass->lpszClassName);
    // Duplicates are found on the folded key, so registering "Foo" and then "FOO" fails.
    if (s.m_classesByName.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = allocateAtom();
    if (atom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Both maps point to this one object, which UnregisterClassA deletes. m_name keeps the
    // caller's spelling; hInstance is recorded but is not part of the key.
    auto* c = new WindowClass;
    c->m_name = lpWndClass->lpszClassName;
    c->m_atom = atom;
    c->m_style = lpWndClass->style;
    c->m_proc = lpWndClass->lpfnWndProc;
    c->m_wndExtra = lpWndClass->cbWndExtra;
    c->m_instance = lpWndClass->hInstance;
    s.m_classesByName.emplace(std::move(key), c);
    s.m_classesByAtom.emplace(atom, c);
    return atom;
}

// hInstance is ignored, and lpClassName may be a name or an atom. The class stays registered while
// m_windows counts any window created from it.
TWAPI BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    State& s = state();
    std::lock_guard lock(s.m_lock);
    WindowClass* c = findClass(lpClassName);
    if (c == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (c->m_windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // The key is rebuilt from the stored name because lpClassName may have been an atom.
    s.m_classesByName.erase(classKey(c->m_name.c_str()));
    s.m_classesByAtom.erase(c->m_atom);
    delete c;
    return TRUE;
}

TWAPI HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                  DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                  HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam) {
    HWND hwnd = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.m_lock);
        // Called first so that the calling thread's queue exists and can become the window's
        // owner.
        ThreadQueue* q = currentQueue();
        WindowClass* c = findClass(lpClassName);
        if (c == nullptr) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (hWndParent != nullptr && hWndParent != HWND_MESSAGE &&
            findWindow(hWndParent) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        auto* w = new Window;
        // Handles come from an ever-increasing counter, which is how a stale handle is never found
        // again.
        hwnd = reinterpret_cast<HWND>(s.m_nextHandle++);
        w->m_handle = hwnd;
        w->m_class = c;
        w->m_owner = q;
        // Each window gets its own copy of the class procedure, so SetWindowLongPtrA(GWLP_WNDPROC)
        // changes only this window.
        w->m_proc = c->m_proc;
        w->m_instance = hInstance;
        w->m_parent = hWndParent;
        w->m_id = reinterpret_cast<LONG_PTR>(hMenu);
        w->m_style = static_cast<LONG_PTR>(dwStyle);
        w->m_exStyle = static_cast<LONG_PTR>(dwExStyle);
        w->m_extra.assign(static_cast<size_t>(c->m_wndExtra), 0);
        ++c->m_windows;
        ++q->m_windows;
        s.m_windows.emplace(reinterpret_cast<uintptr_t>(hwnd), w);
    }

    // The structure lives on this stack frame, and its pointer is valid only during the two
    // creation calls. cy comes before cx, matching the field order of CREATESTRUCTA.
    CREATESTRUCTA cs{lpParam,
                     hInstance,
                     hMenu,
                     hWndParent,
                     nHeight,
                     nWidth,
                     Y,
                     X,
                     static_cast<LONG>(dwStyle),
                     lpWindowName,
                     lpClassName,
                     dwExStyle};
    const auto csParam = reinterpret_cast<LPARAM>(&cs);
    LRESULT result = 0;
    // callOwnProc returns false when the procedure has already destroyed the window. In that case
    // result is unset, and the short circuit avoids reading it.
    if (!callOwnProc(hwnd, WM_NCCREATE, 0, csParam, &result) || result == FALSE) {
        abandonWindow(hwnd);
        SetLastError(ERROR_CANCELLED);
        return nullptr;
    }
    // Unlike a WM_NCCREATE refusal, -1 from WM_CREATE goes through the full DestroyWindow, so the
    // procedure also gets WM_DESTROY and WM_NCDESTROY.
    if (!callOwnProc(hwnd, WM_CREATE, 0, csParam, &result) || result == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_CANCELLED);
        return nullptr;
    }
    return hwnd;
}

TWAPI BOOL WINAPI DestroyWindow(HWND hWnd) {
    ThreadQueue* owner = nullptr;  // the calling thread's queue, as DestroyWindow is the owner's
    {
        std::lock_guard lock(state().m_lock);
        owner = currentQueue();
        Window* w = findWindow(hWnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->m_owner != owner) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A call from the window's own WM_DESTROY or WM_NCDESTROY: the outer call finishes.
        if (w->m_destroying) return TRUE;
        // Set under the lock. From here, cross-thread SendMessageA, TwSendMessageNoWaitA and
        // PostMessageA fail, yet findWindow still finds the window, so IsWindow stays TRUE during
        // WM_DESTROY and WM_NCDESTROY.
        w->m_destroying = true;
        // Blocked senders are released first: their data may be about to go away with the
        // window's owner.
        cancelSent(w->m_owner, hWnd);
    }
    runCancelledNoWait(owner);
    LRESULT ignored = 0;
    callOwnProc(hWnd, WM_DESTROY, 0, 0, &ignored);
    callOwnProc(hWnd, WM_NCDESTROY, 0, 0, &ignored);
    {
        std::lock_guard lock(state().m_lock);
        // Looked up again because the procedures ran without the lock. runCancelledNoWait then
        // runs a second time, again outside the lock.
        if (Window* w = findWindow(hWnd)) eraseWindow(w);
    }
    runCancelledNoWait(owner);
    return TRUE;
}

TWAPI BOOL WINAPI IsWindow(HWND hWnd) {
    std::lock_guard lock(state().m_lock);
    return findWindow(hWnd) != nullptr ? TRUE : FALSE;
}

TWAPI DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    std::lock_guard lock(state().m_lock);
    const Window* w = findWindow(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The process id is getpid(), since only one process is served.
    if (lpdwProcessId != nullptr) *lpdwProcessId = static_cast<DWORD>(getpid());
    return w->m_owner->m_threadId;
}

TWAPI LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard lock(state().m_lock);
    Window* w = findWindow(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A null procedure is refused because every dispatch path calls m_proc without checking it.
    if (nIndex == GWLP_WNDPROC) {
        if (dwNewLong == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const auto previous = reinterpret_cast<LONG_PTR>(w->m_proc);
        w->m_proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return previous;
    }
    if (nIndex == GWLP_HINSTANCE) {
        const auto previous = reinterpret_cast<LONG_PTR>(w->m_instance);
        w->m_instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return previous;
    }
    // GWLP_HWNDPARENT has no case here, so it falls through to ERROR_INVALID_INDEX: the parent can
    // be read but not changed.
    if (LONG_PTR* slot = windowLong(w, nIndex)) {
        const LONG_PTR previous = *slot;
        *slot = dwNewLong;
        return previous;
    }
    if (extraInRange(w, nIndex)) {
        LONG_PTR previous = 0;
        std::memcpy(&previous, w->m_extra.data() + nIndex, sizeof previous);
        std::memcpy(w->m_extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return previous;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

TWAPI LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    std::lock_guard lock(state().m_lock);
    Window* w = findWindow(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->m_proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->m_instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->m_parent);
        default:
            break;
    }
    if (const LONG_PTR* slot = windowLong(w, nIndex)) return *slot;
    if (extraInRange(w, nIndex)) {
        LONG_PTR value = 0;
        std::memcpy(&value, w->m_extra.data() + nIndex, sizeof value);
        return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

TWAPI LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE:
            // TRUE lets CreateWindowExA continue. The DestroyWindow for WM_CLOSE succeeds only on
            // the owner thread.
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        default:
            return 0;
    }
}

TWAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    // The address of this function-local static is a stable non-null value, the same on every
    // call. It is never dereferenced.
    static char s_programInstance;
    if (lpModuleName != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(&s_programInstance);
}
