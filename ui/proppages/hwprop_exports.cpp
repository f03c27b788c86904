/*
 * Forwards the exported C calls to the one CHWPropPageManager, which keeps the pages and their
 * shared objects from call to call, so nothing is stored here.
 */
#include "ui/proppages/hwprop_exports.h"

#include "ui/proppages/hwprop_page_manager.h"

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
    // The bool becomes 1 or 0 for the C caller; on 0 name has not been written.
    return CHWPropPageManager::Instance().GetPageName(pageIndex, name) ? 1 : 0;
}

J82UI_EXPORT int ApplyChanges(int pageIndex) { return CHWPropPageManager::Instance().ApplyChanges(pageIndex); }
