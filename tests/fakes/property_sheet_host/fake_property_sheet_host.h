#pragma once

// The device's property sheet as Windows' host shows it, faked: a sheet
// window with a tab control, one page window per page and the OK, Cancel,
// Apply and Help buttons. It loads the plug-in as a library (or takes the
// plug-in's exports as linked into the program itself), calls its five
// exports as the host would and records the change callbacks.
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/windows/windows_ui.h"

namespace j82test {

// Where the sheet's windows sit: the sheet in screen coordinates, the rest
// in the sheet's client coordinates.
struct SheetLayout {
    RECT sheet{100, 100, 520, 580};
    RECT tab{7, 7, 413, 407};
    RECT page{11, 30, 409, 403};
    RECT ok{170, 440, 245, 463};
    RECT cancel{250, 440, 325, 463};
    RECT apply{330, 440, 405, 463};
    RECT help{90, 440, 165, 463};
};

// The plug-in's five exports; a missing one is null.
struct PagePluginExports {
    int (*create)(int, HANDLE, HWND, void*, LPCWSTR, LPCWSTR, void (*)(void*, int)) = nullptr;
    void (*destroy)(int) = nullptr;
    int (*count)() = nullptr;
    int (*name)(int, BSTR*) = nullptr;
    int (*apply)(int) = nullptr;
};

class FakePropertySheetHost {
public:
    // Loads the module (a Windows path) and builds the sheet.
    explicit FakePropertySheetHost(const std::u16string& modulePath, const SheetLayout& layout = {});
    // Builds the sheet over exports the program holds itself; module is the
    // instance handle the pages are given.
    FakePropertySheetHost(const PagePluginExports& exports, HMODULE module, const SheetLayout& layout = {});
    ~FakePropertySheetHost();

    bool Loaded() const { return m_module != nullptr; }
    HMODULE Module() const { return m_module; }

    int PageCount();
    // The page's name; nothing when the export wrote none.
    std::optional<std::u16string> PageName(int index);
    // Creates the page in a new page window of the sheet, with the host's
    // callback unless told otherwise; the export's result.
    int CreatePage(int index, const std::u16string& halClass, const std::u16string& halClsid, bool withCallback = true);
    int Apply(int index);
    void DestroyPage(int index);

    HWND Sheet() const { return m_sheet; }
    HWND Tab() const { return m_tab; }
    // The page window made for the last page created.
    HWND LastPageWindow() const { return m_pageWindows.empty() ? nullptr : m_pageWindows.back(); }
    HWND Button(int id) const { return GetDlgItem(m_sheet, id); }
    std::u16string SheetTitle() const;
    // A window's rectangle in the sheet's client coordinates.
    RECT ClientRectOf(HWND window) const;

    // The callbacks the plug-in made: the context it passed back and the
    // changed flag.
    struct Notification {
        void* context;
        int changed;
    };
    const std::vector<Notification>& Notifications() const { return m_notifications; }
    void* Context() { return this; }

    FakePropertySheetHost(const FakePropertySheetHost&) = delete;
    FakePropertySheetHost& operator=(const FakePropertySheetHost&) = delete;

private:
    void BuildSheet();
    static LRESULT SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void Notify(void* context, int changed);

    HMODULE m_module = nullptr;
    bool m_loadedModule = false;  // loaded here, freed with the sheet
    PagePluginExports m_exports;
    SheetLayout m_layout;
    HWND m_sheet = nullptr;
    HWND m_tab = nullptr;
    std::vector<HWND> m_pageWindows;
    std::vector<Notification> m_notifications;
};

}  // namespace j82test
