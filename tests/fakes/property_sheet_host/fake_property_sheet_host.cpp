#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"

#include "platform/files/modules.h"

namespace j82test {

namespace {

using CreateFunction = int (*)(int, HANDLE, HWND, void*, LPCWSTR, LPCWSTR, void (*)(void*, int));
using DestroyFunction = void (*)(int);
using CountFunction = int (*)();
using NameFunction = int (*)(int, BSTR*);
using ApplyFunction = int (*)(int);

template <typename F>
F Export(HMODULE module, const char* name)
{
    return module == nullptr ? nullptr : reinterpret_cast<F>(GetProcAddress(module, name));
}

HWND Child(HWND parent, const RECT& place, int id, const char16_t* title)
{
    return CreateWindowExW(0, u"Button", title, WS_CHILD | WS_VISIBLE, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, parent, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)),
                           nullptr, nullptr);
}

}  // namespace

FakePropertySheetHost::FakePropertySheetHost(const std::u16string& modulePath, const SheetLayout& layout)
    : m_layout(layout)
{
    m_module = LoadLibraryW(modulePath.c_str());
    const RECT& s = layout.sheet;
    m_sheet = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, s.left, s.top, s.right - s.left,
                              s.bottom - s.top, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m_sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FakePropertySheetHost::SheetProcedure));
    m_tab = Child(m_sheet, layout.tab, 0x3020, u"");
    Child(m_sheet, layout.ok, 1, u"OK");
    Child(m_sheet, layout.cancel, 2, u"Cancel");
    Child(m_sheet, layout.apply, 0x3021, u"&Apply");
    Child(m_sheet, layout.help, 9, u"Help");
}

FakePropertySheetHost::~FakePropertySheetHost()
{
    if (m_sheet != nullptr) DestroyWindow(m_sheet);
    if (m_module != nullptr) FreeLibrary(m_module);
}

LRESULT FakePropertySheetHost::SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<FakePropertySheetHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr && message == PSM_GETTABCONTROL) return reinterpret_cast<LRESULT>(host->m_tab);
    return DefWindowProcW(window, message, wParam, lParam);
}

void FakePropertySheetHost::Notify(void* context, int changed)
{
    auto* host = static_cast<FakePropertySheetHost*>(context);
    host->m_notifications.push_back(Notification{context, changed});
}

int FakePropertySheetHost::PageCount()
{
    auto count = Export<CountFunction>(m_module, "GetHWPPCount");
    return count == nullptr ? -1 : count();
}

std::optional<std::u16string> FakePropertySheetHost::PageName(int index)
{
    auto name = Export<NameFunction>(m_module, "GetHWPPName");
    if (name == nullptr) return std::nullopt;
    BSTR text = nullptr;
    if (name(index, &text) == 0) return std::nullopt;
    std::u16string result = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

int FakePropertySheetHost::CreatePage(int index, const std::u16string& halClass, const std::u16string& halClsid,
                                      bool withCallback)
{
    auto create = Export<CreateFunction>(m_module, "CreateHWPropPage");
    if (create == nullptr) return -1;
    const RECT& p = m_layout.page;
    const HWND page = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, p.left, p.top, p.right - p.left,
                                      p.bottom - p.top, m_sheet, nullptr, nullptr, nullptr);
    m_pageWindows.push_back(page);
    return create(index, m_module, page, this, halClass.c_str(), halClsid.c_str(),
                  withCallback ? &FakePropertySheetHost::Notify : nullptr);
}

int FakePropertySheetHost::Apply(int index)
{
    auto apply = Export<ApplyFunction>(m_module, "ApplyChanges");
    return apply == nullptr ? -1 : apply(index);
}

void FakePropertySheetHost::DestroyPage(int index)
{
    if (auto destroy = Export<DestroyFunction>(m_module, "DestroyHWPropPage")) destroy(index);
}

std::u16string FakePropertySheetHost::SheetTitle() const
{
    WCHAR text[512] = {};
    const int length = GetWindowTextW(m_sheet, text, 512);
    return std::u16string(text, static_cast<size_t>(length));
}

RECT FakePropertySheetHost::ClientRectOf(HWND window) const
{
    RECT rect{};
    GetWindowRect(window, &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(m_sheet, &corner);
    return RECT{corner.x, corner.y, corner.x + (rect.right - rect.left), corner.y + (rect.bottom - rect.top)};
}

}  // namespace j82test
