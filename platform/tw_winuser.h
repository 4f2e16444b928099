// Windows and message queues: message-only windows and per-thread queues, in one process.
//
// This is a subset of the functionality afforded by Windows windows and message queues. This is
// intentional: it is what a worker thread needs to hand data synchronously to the thread that
// owns a hidden window, and what a thread needs to receive posted messages.
//
// Contract:
// - A window belongs to the thread that created it and is never shown; styles, position, size,
//   menu and title are accepted and ignored. A parent handle is checked (NULL, HWND_MESSAGE or a
//   live window) but makes no hierarchy.
// - Window handles are never reused in the life of the process, so a stale handle is always
//   detected: IsWindow returns FALSE and every other call fails with
//   ERROR_INVALID_WINDOW_HANDLE.
// - Window classes form one namespace per process (hInstance is recorded, not part of the key);
//   names compare without regard to ASCII case.
// - CreateWindowExA sends WM_NCCREATE then WM_CREATE (lParam: CREATESTRUCTA*). FALSE from
//   WM_NCCREATE or -1 from WM_CREATE destroys the window and the call returns NULL
//   (ERROR_CANCELLED).
// - DestroyWindow works only on the owner thread. It first releases every thread blocked in a
//   SendMessageA to the window (they get 0), then sends WM_DESTROY and WM_NCDESTROY, drops the
//   window's posted messages, and invalidates the handle. IsWindow stays TRUE while WM_DESTROY
//   and WM_NCDESTROY run, but other threads can no longer send or post to the window.
// - Each thread has a message queue, created on its first call into this file. SendMessageA on
//   the owner thread calls the window procedure directly. From another thread it queues the
//   message to the owner and blocks until the owner's procedure has returned; meanwhile the
//   sender handles messages sent to its own windows, so two threads sending to each other do not
//   deadlock. The owner handles sent messages in the order they arrived, inside GetMessageA,
//   PeekMessageA or its own blocked SendMessageA, before any posted message. One PeekMessageA
//   handles the sends that were queued when it was called; those queued meanwhile (a sender
//   released by it may send again at once) wait for the next call, so that a steady stream of
//   sends cannot hold the owner in one call. GetQueueStatus(QS_SENDMESSAGE) tells whether any
//   wait. GetMessageA goes on handling sends until a posted message comes.
// - When a thread ends, its windows are invalidated without calling their procedures (the
//   thread's other state may already be gone), its posted messages are dropped and every thread
//   blocked sending to it gets 0.
// - A window procedure that throws releases its sender with 0; the exception leaves the call
//   (GetMessageA, PeekMessageA, SendMessageA) that was handling the message.
// - DispatchMessageA handles only windows of the calling thread (else ERROR_ACCESS_DENIED).
// - A posted-message queue holds at most 10000 messages; beyond that PostMessageA fails with
//   ERROR_NOT_ENOUGH_QUOTA, so a stalled owner cannot exhaust memory.
// - TwSendMessageNoWaitA queues a message exactly as a cross-thread SendMessageA does (same order
//   among the sends, before posted messages, handled by the same calls) but returns at once.
//   The completion proc is called exactly once: on the owner thread with the procedure's result
//   right after the procedure returned, or with 0 once the message is cancelled because the
//   window went away first (on the thread that destroyed it, or in the owner thread's exit), or
//   with 0 after a procedure that threw. FALSE, calling nothing, for a window that is gone or
//   being destroyed. On the owner thread it calls the procedure, then the completion, directly.
//   wParam and lParam must stay valid until the completion.
// - TwGetThreadQueueWakeFd gives an event loop that is not GetMessageA (a Qt loop) a descriptor to
//   watch: it is readable exactly while the calling thread's queue holds a sent or posted message
//   (or a pending WM_QUIT), except that while the thread handles sent messages back to back it
//   stays readable until the last of them is handled. Loop PeekMessageA(PM_REMOVE) +
//   DispatchMessageA until it returns FALSE; the PeekMessageA that leaves the queue empty leaves
//   the descriptor unreadable, and one that leaves sends queued meanwhile leaves it readable, so
//   the loop may stop there and come back on its next turn. A no-wait send writes the descriptor
//   after letting go of the queues' lock, so that the thread it wakes does not find the lock
//   still held: when the owner empties the queue in between, the descriptor turns readable once
//   over the empty queue, until the owner's next PeekMessageA (which then finds nothing).
// - GetQueueStatus reports QS_SENDMESSAGE, QS_POSTMESSAGE and QS_ALLPOSTMESSAGE (a pending WM_QUIT
//   counts as posted); the low word has the kinds queued since the thread last called
//   GetQueueStatus, GetMessageA or PeekMessageA and still there. No other kind is ever reported.
//
// Deliberately not supported: visible windows, painting, input, window hierarchy, broadcasts
// (HWND_BROADCAST), timers (SetTimer), hooks, cross-process messages, SendMessageTimeout,
// ReplyMessage, MsgWaitForMultipleObjects, the wide-character functions, and GetModuleHandleA for
// any name but NULL.
#pragma once

#include "tw_wintypes.h"

#ifndef TW_POINT_DEFINED
#define TW_POINT_DEFINED
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;
#endif

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

#define MAKEINTATOM(i) ((LPCSTR)((ULONG_PTR)((WORD)(i))))

// Messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// Class and window styles (recorded, no effect).
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_OWNDC 0x0020u
#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x80000000)

#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_BROADCAST ((HWND)(LONG_PTR)0xffff)

// GetQueueStatus kinds.
#define QS_POSTMESSAGE 0x0008u
#define QS_SENDMESSAGE 0x0040u
#define QS_ALLPOSTMESSAGE 0x0100u

// PeekMessageA flags.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// Window long indexes; non-negative indexes address the cbWndExtra bytes.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

TWAPI ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
TWAPI BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);

TWAPI HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                  DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                  HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam);
TWAPI BOOL WINAPI DestroyWindow(HWND hWnd);
TWAPI BOOL WINAPI IsWindow(HWND hWnd);
// Returns the owner thread's id (the value GetCurrentThreadId gives on that thread, the kernel
// thread id) and stores the process id in *lpdwProcessId when it is not NULL.
TWAPI DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
TWAPI LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
TWAPI LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
// WM_NCCREATE: TRUE; WM_CLOSE: DestroyWindow; everything else: 0.
TWAPI LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

TWAPI LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TWAPI BOOL TwSendMessageNoWaitA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                SENDASYNCPROC lpCompletion, ULONG_PTR dwData);
TWAPI BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TWAPI BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
TWAPI void WINAPI PostQuitMessage(int nExitCode);
// hWnd filter: NULL any message of the thread, (HWND)-1 thread messages only, else one window
// of the calling thread. wMsgFilterMin == wMsgFilterMax == 0: no range filter.
TWAPI BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
TWAPI BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                               UINT wRemoveMsg);
TWAPI LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
// High word: the requested kinds the calling thread's queue holds; low word: those of them queued
// since its last GetQueueStatus, GetMessageA or PeekMessageA.
TWAPI DWORD WINAPI GetQueueStatus(UINT flags);
TWAPI BOOL WINAPI TranslateMessage(const MSG* lpMsg);

// Only NULL (the program itself) is supported; it returns a fixed non-null pseudo instance.
TWAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);

// The calling thread's queue wake-up descriptor (see the contract above), or -1 with the last
// error set. It belongs to the queue and is closed when the thread ends: do not close or read it.
TWAPI int TwGetThreadQueueWakeFd(void);
