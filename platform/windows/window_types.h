/*
 * Lays out the rectangle, the window procedure's signature and the constants that window code
 * passes around, with the values Win32 gives them. Nothing here holds state; the one function
 * packs two 16-bit numbers into a message parameter.
 */
#pragma once

// The types, messages and flags of the stand-in's window tree.
#include "platform/base/win_types.h"
#include "platform/sync/messages.h"

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
// Holds only while LONG is 4 bytes: 4 * 4 = 16. A LONG of 8 bytes would stop the build here.
static_assert(sizeof(RECT) == 16);

using LPPOINT = POINT*;
using HMENU = void*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_SHOWWINDOW = 0x0018;

// Property-sheet messages a page may send to its sheet.
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;

constexpr WPARAM SIZE_RESTORED = 0;

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_POPUP = 0x80000000;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_ID = -12;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;

inline LPARAM MAKELPARAM(int low, int high)
{
    // Both halves are cut to 16 bits first, so a negative low half cannot spill into the high one:
    // low -1 and high 2 give 0x0002FFFF.
    return static_cast<LPARAM>((static_cast<DWORD>(high & 0xFFFF) << 16) | static_cast<DWORD>(low & 0xFFFF));
}
