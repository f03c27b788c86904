#pragma once

// The window tree: windows with a parent, a rectangle, a title, a control
// identifier, visibility and a window procedure, enough for a property
// sheet's host and the pages it embeds. No window has a non-client area, so
// a window's client area is its whole rectangle; a child's position is
// relative to its parent's client area, a top-level window's is in screen
// coordinates. Window procedures run on the thread that sends the message
// (SendMessageW, and the WM_SIZE and WM_MOVE that SetWindowPos and
// MoveWindow send); nothing paints.
#include "platform/base/export.h"
#include "platform/windows/window_types.h"

extern "C" {
// The class name is kept but not looked up; the menu argument of a child
// window is its control identifier. Sends WM_CREATE to a procedure set
// afterwards never, as there is none yet.
J82_PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the window and its children (children first, each sent
// WM_DESTROY).
J82_PLATFORM_API BOOL DestroyWindow(HWND window);
J82_PLATFORM_API BOOL IsWindow(HWND window);
J82_PLATFORM_API HWND GetParent(HWND window);
J82_PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
J82_PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
J82_PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
J82_PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
J82_PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
J82_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
J82_PLATFORM_API BOOL ShowWindow(HWND window, int command);
J82_PLATFORM_API BOOL IsWindowVisible(HWND window);
J82_PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
J82_PLATFORM_API int GetDlgCtrlID(HWND window);
J82_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
J82_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR text, int size);
J82_PLATFORM_API int GetWindowTextLengthW(HWND window);
J82_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
J82_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Calls the window's procedure, or DefWindowProcW when it has none.
J82_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
J82_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One window at a time may be locked; null unlocks. Locking while another is
// locked fails.
J82_PLATFORM_API BOOL LockWindowUpdate(HWND window);
J82_PLATFORM_API BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
// SM_CXDLGFRAME and SM_CYDLGFRAME are 3, the screen 1920 by 1080.
J82_PLATFORM_API int GetSystemMetrics(int index);
}

namespace platform::windows {

// Test hooks: the window whose updates are locked (null when none), and
// how often a window was invalidated.
J82_PLATFORM_API HWND LockedWindow();
J82_PLATFORM_API int InvalidationCount(HWND window);

}  // namespace platform::windows
