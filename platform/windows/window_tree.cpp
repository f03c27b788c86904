/*
 * Keeps an in-memory tree of windows in a map from handle to Window, with parent and child handles
 * linking the entries. Lookups and changes run under g_lock. Calls that notify a window copy its
 * procedure under the lock, release it and only then call the procedure, since that may call back
 * into these functions and take the lock again. A change is therefore already in the tree when its
 * message arrives, except in DestroyWindow, which sends WM_DESTROY first and removes the windows
 * afterwards.
 */
#include "platform/windows/window_tree.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace {

// One entry of the tree. Links are handles rather than pointers, so following one goes through
// Find and a removed window shows up as null.
struct Window {
    HWND parent = nullptr;
    RECT rect{};  // relative to the parent's client area, or the screen
    std::u16string title;
    std::u16string className;
    int id = 0;
    bool visible = false;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    int invalidations = 0;
    std::vector<HWND> children;  // in creation order
};

// Guards the window tree (Tree), the next handle and the window held by a call in progress; a window procedure runs
// without it.
platform::Mutex g_lock;
// Never destroyed, so windows can still be used during static destruction. A map keeps its entries
// in place, so a Window pointer stays valid while others are added, but it may be used only while
// the lock is held.
std::map<HWND, Window>& Tree() J82_REQUIRES(g_lock)
{
    static auto* tree = new std::map<HWND, Window>();
    return *tree;
}
// Rises by 0x10 per window (0x10010, 0x10020, ...) and does not go back, so the handle of a
// destroyed window is not given to a new one.
ULONG_PTR g_nextHandle J82_GUARDED_BY(g_lock) = 0x10010;
HWND g_locked J82_GUARDED_BY(g_lock) = nullptr;

Window* Find(HWND window) J82_REQUIRES(g_lock)
{
    const auto found = Tree().find(window);
    return found == Tree().end() ? nullptr : &found->second;
}

// Returns FALSE so that callers can set the error and fail in one statement.
BOOL BadWindow()
{
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// The screen position of the window's origin.
POINT OriginLocked(HWND window) J82_REQUIRES(g_lock)
{
    POINT origin{0, 0};
    // Adds each ancestor's offset: a child at (10, 20) in a top-level window at (100, 50) gives
    // (110, 70). An unknown handle gives (0, 0), so callers check the window first.
    for (Window* w = Find(window); w != nullptr; w = Find(w->parent)) {
        origin.x += w->rect.left;
        origin.y += w->rect.top;
    }
    return origin;
}

// Must be called without g_lock. A window with no procedure gets nothing, and the result is
// dropped; SendMessageW is the one that returns it.
void Send(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (procedure != nullptr) procedure(window, message, wParam, lParam);
}

// Moves and sizes a window and tells its procedure what changed.
BOOL Place(HWND window, std::optional<POINT> position, std::optional<POINT> size, std::optional<bool> visible)
{
    WNDPROC procedure = nullptr;
    bool moved = false;
    bool sized = false;
    LONG width = 0;
    LONG height = 0;
    LONG x = 0;
    LONG y = 0;
    {
        platform::MutexLock hold(g_lock);
        Window* w = Find(window);
        if (w == nullptr) return BadWindow();
        width = w->rect.right - w->rect.left;
        height = w->rect.bottom - w->rect.top;
        // A move to the same place does not count, and no WM_MOVE follows.
        if (position && (position->x != w->rect.left || position->y != w->rect.top)) {
            w->rect.left = position->x;
            w->rect.top = position->y;
            moved = true;
        }
        if (size) {
            sized = size->x != width || size->y != height;
            width = std::max<LONG>(size->x, 0);
            height = std::max<LONG>(size->y, 0);
        }
        // The rectangle stores edges, so right and bottom are rebuilt after any move: left going
        // from 10 to 30 at width 100 gives right 130.
        w->rect.right = w->rect.left + width;
        w->rect.bottom = w->rect.top + height;
        x = w->rect.left;
        y = w->rect.top;
        if (visible) w->visible = *visible;
        procedure = w->procedure;
    }
    // Sent from copies, as the window may be gone once the lock is released. MAKELPARAM packs two
    // 16-bit halves: x 10 and y 20 give 0x0014000A.
    if (moved) Send(window, procedure, WM_MOVE, 0, MAKELPARAM(x, y));
    if (sized) Send(window, procedure, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void CollectLocked(HWND window, std::vector<std::pair<HWND, WNDPROC>>& order) J82_REQUIRES(g_lock)
{
    Window* w = Find(window);
    if (w == nullptr) return;
    // Children come before their parent: A with children B and C, and D under B, gives D, B, C, A.
    for (HWND child : w->children) CollectLocked(child, order);
    order.emplace_back(window, w->procedure);
}

}  // namespace

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE, LPVOID)
{
    platform::MutexLock hold(g_lock);
    // Checked before anything is stored, so a bad parent leaves the tree unchanged and uses up no
    // handle.
    if (parent != nullptr && Find(parent) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Window w;
    w.parent = parent;
    // A negative size becomes an empty extent: x 10 and width -5 give left and right 10.
    w.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (windowName != nullptr) w.title = windowName;
    // An atom is a number in pointer form and cannot be read as a string, so the class name stays
    // empty for one.
    if (className != nullptr && !IS_INTRESOURCE(className)) w.className = className;
    // For other windows menu is not an identifier, and the id stays 0.
    if ((style & WS_CHILD) != 0) w.id = static_cast<int>(reinterpret_cast<LONG_PTR>(menu));
    w.visible = (style & WS_VISIBLE) != 0;
    const HWND handle = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 0x10;
    Tree().emplace(handle, std::move(w));
    if (parent != nullptr) Find(parent)->children.push_back(handle);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    std::vector<std::pair<HWND, WNDPROC>> order;
    {
        platform::MutexLock hold(g_lock);
        if (Find(window) == nullptr) return BadWindow();
        CollectLocked(window, order);
    }
    // The windows are still in the tree while these run, unless a procedure destroys one itself;
    // that is why each is looked up again below.
    for (const auto& [handle, procedure] : order) Send(handle, procedure, WM_DESTROY, 0, 0);
    platform::MutexLock hold(g_lock);
    for (const auto& entry : order) {
        Window* w = Find(entry.first);
        if (w == nullptr) continue;
        // Keeps the children lists free of dead handles, which GetDlgItem relies on when it
        // follows a child without a null check.
        if (Window* parent = Find(w->parent)) std::erase(parent->children, entry.first);
        if (g_locked == entry.first) g_locked = nullptr;
        Tree().erase(entry.first);
    }
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    platform::MutexLock hold(g_lock);
    return Find(window) != nullptr;
}

HWND GetParent(HWND window)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) {
        BadWindow();
        return nullptr;
    }
    return w->parent;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) return BadWindow();
    const POINT origin = OriginLocked(window);
    *rect =
        RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left), origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) return BadWindow();
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    if (point == nullptr) return FALSE;
    platform::MutexLock hold(g_lock);
    if (Find(window) == nullptr) return BadWindow();
    const POINT origin = OriginLocked(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    if (point == nullptr) return FALSE;
    platform::MutexLock hold(g_lock);
    if (Find(window) == nullptr) return BadWindow();
    const POINT origin = OriginLocked(window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    std::optional<POINT> position;
    std::optional<POINT> size;
    std::optional<bool> visible;
    if ((flags & SWP_NOMOVE) == 0) position = POINT{x, y};
    if ((flags & SWP_NOSIZE) == 0) size = POINT{width, height};
    if ((flags & SWP_SHOWWINDOW) != 0) visible = true;
    // Tested last, so hiding wins when both flags are set.
    if ((flags & SWP_HIDEWINDOW) != 0) visible = false;
    return Place(window, position, size, visible);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return Place(window, POINT{x, y}, POINT{width, height}, std::nullopt);
}

BOOL ShowWindow(HWND window, int command)
{
    WNDPROC procedure = nullptr;
    bool was = false;
    const bool show = command != SW_HIDE;
    {
        platform::MutexLock hold(g_lock);
        Window* w = Find(window);
        if (w == nullptr) return BadWindow();
        was = w->visible;
        w->visible = show;
        procedure = w->procedure;
    }
    if (was != show) Send(window, procedure, WM_SHOWWINDOW, show ? 1 : 0, 0);
    // Returns the earlier visibility, so FALSE also comes back when a hidden window was shown.
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    platform::MutexLock hold(g_lock);
    for (Window* w = Find(window); w != nullptr; w = Find(w->parent)) {
        if (!w->visible) return FALSE;
    }
    // The loop also ends at once for an unknown handle; this second lookup tells that case from a
    // window that is visible along with its ancestors.
    return Find(window) != nullptr;
}

HWND GetDlgItem(HWND dialog, int id)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(dialog);
    if (w == nullptr) {
        BadWindow();
        return nullptr;
    }
    for (HWND child : w->children) {
        if (Find(child)->id == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) {
        BadWindow();
        return 0;
    }
    return w->id;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    WNDPROC procedure = nullptr;
    {
        platform::MutexLock hold(g_lock);
        Window* w = Find(window);
        if (w == nullptr) return BadWindow();
        w->title = text != nullptr ? std::u16string(text) : std::u16string();
        procedure = w->procedure;
    }
    // The pointer goes on as given, so a null text reaches the procedure as null though the title
    // became empty.
    Send(window, procedure, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size)
{
    if (text == nullptr || size <= 0) return 0;
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) {
        text[0] = 0;
        BadWindow();
        return 0;
    }
    // One place is kept for the terminator: title Hello with size 4 gives Hel and returns 3.
    const int count = std::min<int>(static_cast<int>(w->title.size()), size - 1);
    std::copy_n(w->title.data(), count, text);
    text[count] = 0;
    return count;
}

int GetWindowTextLengthW(HWND window)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    return w == nullptr ? 0 : static_cast<int>(w->title.size());
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) {
        BadWindow();
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(w->procedure);
        w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_USERDATA:
        previous = w->userData;
        w->userData = value;
        break;
    case GWLP_ID:
        previous = w->id;
        w->id = static_cast<int>(value);
        break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
    // A previous value may be 0, so the cleared error tells success from failure.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) {
        BadWindow();
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        platform::MutexLock hold(g_lock);
        Window* w = Find(window);
        if (w == nullptr) {
            BadWindow();
            return 0;
        }
        procedure = w->procedure;
    }
    if (procedure == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL LockWindowUpdate(HWND window)
{
    platform::MutexLock hold(g_lock);
    if (window == nullptr) {
        g_locked = nullptr;
        return TRUE;
    }
    if (Find(window) == nullptr) return BadWindow();
    // Locking the same window again succeeds; locks are not counted, so one null call releases it.
    if (g_locked != nullptr && g_locked != window) return FALSE;
    g_locked = window;
    return TRUE;
}

BOOL InvalidateRect(HWND window, LPCRECT, BOOL)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    if (w == nullptr) return BadWindow();
    ++w->invalidations;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    default: return 0;
    }
}

namespace platform::windows {

HWND LockedWindow()
{
    platform::MutexLock hold(g_lock);
    return g_locked;
}

// Gives 0 for an unknown window too, without setting the last error.
int InvalidationCount(HWND window)
{
    platform::MutexLock hold(g_lock);
    Window* w = Find(window);
    return w == nullptr ? 0 : w->invalidations;
}

}  // namespace platform::windows
