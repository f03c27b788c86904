#pragma once

// The fake diagnostics-configuration server (class CLSID_LumDiagConfig), an
// in-process COM server library. Tests link it to drive it: they register
// it in their system root, give it its configuration, make chosen calls fail
// or block, count the calls, and fire the configuration-change event
// (DISPID 1), which the server sends from a thread of its own without
// holding its own lock.
//
// Each server object keeps its company (SetCompany) and application
// (SetApplication, and the application GetCategories was asked for). The
// emitter path is looked up by (company, application), the categories by
// application, a level by (application, category); what is not configured
// is an empty path, no categories, level 0.
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/fakes/fake_export.h"

namespace fake_diag {

enum class Call : int {
    CreateInstance,  // IClassFactory::CreateInstance
    QueryLevel,
    GetLevel,
    SetCompany,
    SetApplication,
    GetCategories,
    GetEmitterPath,
    CategoryItem,
    CategoryCount,
    Advise,
    Unadvise,
    kCount
};

// Writes HKCR\CLSID\{45B835A2-...}\InprocServer32 with this library's path.
J82_FAKE_API HRESULT Register();

// Forgets the configuration, failures, blocks and counters. Objects and
// connections stay.
J82_FAKE_API void Reset();

J82_FAKE_API void SetEmitterPath(const std::u16string& company, const std::u16string& application,
                                 const std::u16string& path);
// The application's bare category names, in order.
J82_FAKE_API void SetCategories(const std::u16string& application, const std::vector<std::u16string>& names);
J82_FAKE_API void SetLevel(const std::u16string& application, const std::u16string& category, LONG level);

// The next `times` calls (negative: every call) answer hr.
J82_FAKE_API void FailCall(Call call, HRESULT hr, int times = -1);
// Every later call waits inside the server until UnblockCalls.
J82_FAKE_API void BlockCall(Call call);
J82_FAKE_API void UnblockCalls();
// Waits (real time) until a call is waiting inside; false on timeout.
J82_FAKE_API bool WaitUntilBlocked(Call call, DWORD realMs);

J82_FAKE_API LONG CallCount(Call call);
// The last company a server object was given.
J82_FAKE_API std::u16string LastCompany();
J82_FAKE_API LONG LiveObjects();
J82_FAKE_API LONG Connections();

// Queues `times` change events; the server's thread sends each to every
// connected sink.
J82_FAKE_API void FireConfigChanged(int times = 1);
// Waits until every queued event has been sent.
J82_FAKE_API void WaitForEvents();
J82_FAKE_API LONG EventsSent();

}  // namespace fake_diag
