#pragma once

// The property-sheet host's exports: how many pages, their names, creating,
// applying and destroying a page.
#include "ui/proppages/qh_scanner_qt_module_base.h"

#define J82UI_EXPORT extern "C" __attribute__((visibility("default")))

// 1 with the page made in pageWindow, 0 without a page.
J82UI_EXPORT int CreateHWPropPage(int pageIndex, HANDLE pluginInstance, HWND pageWindow, void* hostContext,
                                  LPCWSTR halClass, LPCWSTR halClsid, HWPropPageNotify notify);
J82UI_EXPORT void DestroyHWPropPage(int pageIndex);
J82UI_EXPORT int GetHWPPCount();
J82UI_EXPORT int GetHWPPName(int pageIndex, BSTR* name);
J82UI_EXPORT int ApplyChanges(int pageIndex);
