#pragma once

// Per-thread message queues. A thread has a queue from its first call that
// looks at it (PeekMessageW, GetMessageW, MsgWaitForMultipleObjects); posting
// to a thread without one fails with ERROR_INVALID_THREAD_ID, as on Windows.
// The stand-in has no windows: every message is a thread message and
// DispatchMessageW has no window procedure to call. It runs the platform's
// own private messages: COM calls into a single-threaded apartment arrive
// as one, so a thread's message loop serves them.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};
using LPMSG = MSG*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// Queued messages a thread may hold before posting fails.
constexpr size_t kMessageQueueQuota = 10000;

extern "C" {
J82_PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
J82_PLATFORM_API void PostQuitMessage(int exitCode);
// WM_QUIT comes after every other queued message, as on Windows.
J82_PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// 0 for WM_QUIT, -1 on a bad argument, otherwise non-zero.
J82_PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
J82_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
J82_PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
// Waits for the handles or for input that arrived since the thread last
// looked at its queue (PeekMessageW, GetMessageW); input answers as
// WAIT_OBJECT_0 + count.
J82_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                                 DWORD wakeMask);
}
