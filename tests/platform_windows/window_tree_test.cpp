// The stand-in's window tree: positions relative to the parent, screen and
// client coordinates, control identifiers, titles, messages to a window's
// procedure, the update lock and the dialog frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/windows.h"
#include "platform/windows/windows_ui.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no place for a test's own data. Tests
// clear it just before the step they examine, so earlier messages do not count.
std::vector<Seen> g_seen;

// Logs each message in order of arrival. The 0x1234 answer to PSM_GETTABCONTROL differs from the
// default 0, which shows that the procedure's own result reaches the sender.
LRESULT Record(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({message, wParam, lParam});
    return message == PSM_GETTABCONTROL ? 0x1234 : 0;
}

// Adds WS_CHILD only when there is a parent. For a child window the menu argument of
// CreateWindowExW carries the control identifier, hence the cast of id.
HWND Make(HWND parent, int x, int y, int w, int h, int id = 0, DWORD style = WS_VISIBLE)
{
    return CreateWindowExW(0, u"Static", u"", style | (parent != nullptr ? WS_CHILD : 0), x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

TEST(WindowTree, ChildrenArePlacedInTheirParentsClientArea)
{
    HWND top = Make(nullptr, 100, 50, 400, 300);
    HWND child = Make(top, 10, 20, 100, 40, 7);
    HWND grandchild = Make(child, 5, 5, 10, 10, 9);
    RECT rect{};
    // Screen positions add up along the parents: left is 100 + 10 + 5 = 115, top is 50 + 20 + 5 =
    // 75, and right is 115 plus the width of 10.
    ASSERT_TRUE(GetWindowRect(grandchild, &rect));
    EXPECT_EQ(rect.left, 115);
    EXPECT_EQ(rect.top, 75);
    EXPECT_EQ(rect.right, 125);
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 40);
    // The child's corner lies at (110, 70) on the screen, so (130, 90) becomes (20, 20) in its
    // client area, and the way back restores it.
    POINT point{130, 90};
    ASSERT_TRUE(ScreenToClient(child, &point));
    EXPECT_EQ(point.x, 20);
    EXPECT_EQ(point.y, 20);
    ASSERT_TRUE(ClientToScreen(child, &point));
    EXPECT_EQ(point.x, 130);
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetDlgItem(top, 9), nullptr);  // only direct children
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(GetDlgCtrlID(grandchild), 9);

    // Moving the parent moves the children on the screen.
    ASSERT_TRUE(MoveWindow(top, 0, 0, 400, 300, TRUE));
    ASSERT_TRUE(GetWindowRect(grandchild, &rect));
    EXPECT_EQ(rect.left, 15);
    // Destroying the top window takes its descendants along, so their handles stop being windows.
    ASSERT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_FALSE(GetWindowRect(child, &rect));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowTree, TheProcedureHearsOfSizesMovesTextsAndMessages)
{
    // Style 0 leaves out WS_VISIBLE, so the window starts hidden for the visibility checks below.
    HWND window = Make(nullptr, 0, 0, 50, 50, 0, 0);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Record));
    g_seen.clear();
    // Both the position and the size change, which gives WM_MOVE first and then WM_SIZE. The
    // latter packs the width in the low word of lParam and the height in the high word.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 5, 6, 70, 80, SWP_NOZORDER));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_MOVE);
    EXPECT_EQ(g_seen[1].message, WM_SIZE);
    EXPECT_EQ(LOWORD(static_cast<DWORD>(g_seen[1].lParam)), 70);
    EXPECT_EQ(HIWORD(static_cast<DWORD>(g_seen[1].lParam)), 80);
    g_seen.clear();
    // Neither moved nor sized: nothing to tell.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 99, 99, 70, 80, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(ShowWindow(window, SW_HIDE), TRUE);  // it was visible
    EXPECT_FALSE(IsWindowVisible(window));

    EXPECT_EQ(SendMessageW(window, PSM_GETTABCONTROL, 0, 0), 0x1234);
    ASSERT_TRUE(SetWindowTextW(window, u"Stravo J82 Properties"));
    WCHAR text[64] = {};
    EXPECT_EQ(GetWindowTextW(window, text, 64), 21);
    EXPECT_EQ(std::u16string(text), u"Stravo J82 Properties");
    // A buffer of 7 holds 6 characters and the terminator; the return value counts only the
    // characters.
    EXPECT_EQ(GetWindowTextW(window, text, 7), 6);  // cut to the buffer
    EXPECT_EQ(std::u16string(text), u"Stravo");
    g_seen.clear();
    DestroyWindow(window);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_DESTROY);
    // Without a procedure a message gets the default answer.
    HWND plain = Make(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(SendMessageW(plain, PSM_GETTABCONTROL, 0, 0), 0);
    DestroyWindow(plain);
}

TEST(WindowTree, OneWindowAtATimeIsLockedAndInvalidationsAreCounted)
{
    HWND first = Make(nullptr, 0, 0, 10, 10);
    HWND second = Make(nullptr, 0, 0, 10, 10);
    EXPECT_TRUE(LockWindowUpdate(first));
    EXPECT_EQ(platform::windows::LockedWindow(), first);
    // A second window is refused while the first holds the lock. Passing null releases it.
    EXPECT_FALSE(LockWindowUpdate(second));
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(platform::windows::LockedWindow(), nullptr);
    EXPECT_TRUE(InvalidateRect(second, nullptr, TRUE));
    EXPECT_TRUE(InvalidateRect(second, nullptr, FALSE));
    // Each call counts, whatever its erase flag, and only for the window it names.
    EXPECT_EQ(platform::windows::InvalidationCount(second), 2);
    EXPECT_EQ(platform::windows::InvalidationCount(first), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
    EXPECT_EQ(GetSystemMetrics(SM_CYDLGFRAME), 3);
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
