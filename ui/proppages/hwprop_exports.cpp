// The property-sheet host's exports: how many pages, their names, creating,
// applying and destroying a page.
#include "ui/proppages/hwprop_page_manager.h"

#define J82UI_EXPORT extern "C" __attribute__((visibility("default")))

J82UI_EXPORT int CreateHWPropPage(int pageIndex, HANDLE pluginInstance, HWND pageWindow, void* hostContext,
                                  LPCWSTR halClass, LPCWSTR halClsid, HWPropPageNotify notify)
{
    return CHWPropPageManager::Instance().CreatePage(pageIndex, pluginInstance, pageWindow, hostContext, halClass,
                                                     halClsid, notify);
}

J82UI_EXPORT void DestroyHWPropPage(int pageIndex) { CHWPropPageManager::Instance().DestroyPage(pageIndex); }

J82UI_EXPORT int GetHWPPCount() { return CHWPropPageManager::Instance().PageCount(); }

J82UI_EXPORT int GetHWPPName(int pageIndex, BSTR* name)
{
    return CHWPropPageManager::Instance().GetPageName(pageIndex, name) ? 1 : 0;
}

J82UI_EXPORT int ApplyChanges(int pageIndex) { return CHWPropPageManager::Instance().ApplyChanges(pageIndex); }
