/*
 * Stands in for the Windows property sheet so that a test can drive a page plug-in through its
 * exports. Both constructors end in BuildSheet, which makes the sheet window, its tab control and
 * buttons; CreatePage then adds a page window and hands it to the plug-in with this object as
 * context. The plug-in reaches back in two ways: PSM_GETTABCONTROL sent to the sheet, and the
 * Notify callback.
 */
#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"

#include "platform/files/modules.h"

namespace j82test {

namespace {

// A module that failed to load and a missing export both give null, which the calling methods test
// for.
template <typename F>
void FindExport(HMODULE module, const char* name, F& function)
{
    function = module == nullptr ? nullptr : reinterpret_cast<F>(GetProcAddress(module, name));
}

// The place is in the parent's client coordinates. For a child window the menu argument carries
// the control id, which is how Button finds it later.
HWND Child(HWND parent, const RECT& place, int id, const char16_t* title)
{
    return CreateWindowExW(0, u"Button", title, WS_CHILD | WS_VISIBLE, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, parent, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)),
                           nullptr, nullptr);
}

}  // namespace

// If the load fails, the exports stay null but the sheet is still built; Loaded tells the two
// cases apart.
FakePropertySheetHost::FakePropertySheetHost(const std::u16string& modulePath, const SheetLayout& layout)
    : m_layout(layout)
{
    m_module = LoadLibraryW(modulePath.c_str());
    m_loadedModule = m_module != nullptr;
    FindExport(m_module, "CreateHWPropPage", m_exports.create);
    FindExport(m_module, "DestroyHWPropPage", m_exports.destroy);
    FindExport(m_module, "GetHWPPCount", m_exports.count);
    FindExport(m_module, "GetHWPPName", m_exports.name);
    FindExport(m_module, "ApplyChanges", m_exports.apply);
    BuildSheet();
}

// The module stays the caller's: m_loadedModule remains false, so the destructor does not free it.
FakePropertySheetHost::FakePropertySheetHost(const PagePluginExports& exports, HMODULE module,
                                             const SheetLayout& layout)
    : m_module(module), m_exports(exports), m_layout(layout)
{
    BuildSheet();
}

void FakePropertySheetHost::BuildSheet()
{
    const RECT& s = m_layout.sheet;
    m_sheet = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, s.left, s.top, s.right - s.left,
                              s.bottom - s.top, nullptr, nullptr, nullptr, nullptr);
    // Set before the procedure is swapped, so that SheetProcedure finds its host from its first
    // message on.
    SetWindowLongPtrW(m_sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FakePropertySheetHost::SheetProcedure));
    m_tab = Child(m_sheet, m_layout.tab, 0x3020, u"");
    Child(m_sheet, m_layout.ok, 1, u"OK");
    Child(m_sheet, m_layout.cancel, 2, u"Cancel");
    Child(m_sheet, m_layout.apply, 0x3021, u"&Apply");
    Child(m_sheet, m_layout.help, 9, u"Help");
}

FakePropertySheetHost::~FakePropertySheetHost()
{
    // Destroys the child and page windows too. It comes before FreeLibrary because those windows
    // may still run plug-in code as they go.
    if (m_sheet != nullptr) DestroyWindow(m_sheet);
    if (m_loadedModule) FreeLibrary(m_module);
}

LRESULT FakePropertySheetHost::SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<FakePropertySheetHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr && message == PSM_GETTABCONTROL) return reinterpret_cast<LRESULT>(host->m_tab);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Static because the plug-in takes a plain function pointer; the context has to be the pointer
// CreatePage passed, or the cast is invalid.
void FakePropertySheetHost::Notify(void* context, int changed)
{
    auto* host = static_cast<FakePropertySheetHost*>(context);
    host->m_notifications.push_back(Notification{context, changed});
}

int FakePropertySheetHost::PageCount() { return m_exports.count == nullptr ? -1 : m_exports.count(); }

// Nothing comes back when the export is missing or returns 0; success with a null text gives an
// empty name.
std::optional<std::u16string> FakePropertySheetHost::PageName(int index)
{
    if (m_exports.name == nullptr) return std::nullopt;
    BSTR text = nullptr;
    if (m_exports.name(index, &text) == 0) return std::nullopt;
    std::u16string result = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

int FakePropertySheetHost::CreatePage(int index, const std::u16string& halClass, const std::u16string& halClsid,
                                      bool withCallback)
{
    // Checked before the window is made, so a missing export leaves no page window behind.
    if (m_exports.create == nullptr) return -1;
    const RECT& p = m_layout.page;
    const HWND page = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, p.left, p.top, p.right - p.left,
                                      p.bottom - p.top, m_sheet, nullptr, nullptr, nullptr);
    // Kept before the export runs, so LastPageWindow answers this page during the call and even if
    // it fails.
    m_pageWindows.push_back(page);
    return m_exports.create(index, m_module, page, this, halClass.c_str(), halClsid.c_str(),
                            withCallback ? &FakePropertySheetHost::Notify : nullptr);
}

int FakePropertySheetHost::Apply(int index) { return m_exports.apply == nullptr ? -1 : m_exports.apply(index); }

void FakePropertySheetHost::DestroyPage(int index)
{
    if (m_exports.destroy != nullptr) m_exports.destroy(index);
}

std::u16string FakePropertySheetHost::SheetTitle() const
{
    WCHAR text[512] = {};
    const int length = GetWindowTextW(m_sheet, text, 512);
    return std::u16string(text, static_cast<size_t>(length));
}

// The size is kept and only the corner is converted. With the default layout the tab is at (107,
// 107) to (513, 507) on the screen and comes back as (7, 7) to (413, 407).
RECT FakePropertySheetHost::ClientRectOf(HWND window) const
{
    RECT rect{};
    GetWindowRect(window, &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(m_sheet, &corner);
    return RECT{corner.x, corner.y, corner.x + (rect.right - rect.left), corner.y + (rect.bottom - rect.top)};
}

}  // namespace j82test
