// In-process servers: libraries named by HKCR\CLSID\{...}\InprocServer32,
// kept loaded by COM until their DllCanUnloadNow lets them go.
#include <map>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/class_object_routes.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"

namespace {

// Both function pointers point into the module, so they are valid only while the table's load
// keeps it in the process.
struct LoadedServer {
    DllGetClassObjectFunction getClassObject;
    DllCanUnloadNowFunction canUnloadNow;  // null: the library stays
    int activations;                       // DllGetClassObject calls running now
};

struct LoadedServers {
    // Guards the loaded servers; held only to look one up, add or take it; a module is loaded and freed without it.
    platform::Mutex lock;
    std::map<HMODULE, LoadedServer> servers J82_GUARDED_BY(lock);  // each holds one load of its module
};

LoadedServers& Servers()
{
    static auto* servers = new LoadedServers();
    return *servers;
}

// The default value of HKCR\CLSID\{clsid}\InprocServer32; false when the
// class has none.
bool InprocServerPath(REFCLSID clsid, std::u16string& path)
{
    WCHAR text[kGuidTextLength + 1];
    StringFromGUID2(clsid, text, kGuidTextLength + 1);
    const std::u16string keyName = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    // The first query only learns the type and the size in bytes; a value too short for one
    // character counts as no server.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
        // One character more than the value needs, because registry strings may be stored without
        // a terminating zero. A size of 10 bytes gives 6 characters, and the zero goes to index 5.
        std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            buffer[size / sizeof(WCHAR)] = 0;
            // Copies up to the first zero, so a stored terminator does not become part of the
            // path.
            path.assign(buffer.data());
            found = !path.empty();
        }
    }
    RegCloseKey(key);
    return found;
}

}  // namespace

namespace platform::com {

// Finds the library, loads it, makes sure the table holds one load of it, then asks its
// DllGetClassObject. A class without a path answers REGDB_E_CLASSNOTREG, and a failed load answers
// its Win32 error as an HRESULT.
HRESULT InprocServerClassObject(REFCLSID clsid, DWORD, REFIID iid, void** object)
{
    std::u16string path;
    if (!InprocServerPath(clsid, path)) return REGDB_E_CLASSNOTREG;
    // Each successful call adds one load to the module, which must end up either owned by the
    // table or given back below.
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    DllGetClassObjectFunction getClassObject = nullptr;
    bool extraLoad = false;
    {
        LoadedServers& table = Servers();
        platform::MutexLock guard(table.lock);
        auto it = table.servers.find(module);
        if (it != table.servers.end()) {
            extraLoad = true;
        } else {
            // A library without DllGetClassObject is not entered in the table; getClassObject then
            // stays null and the load is undone below.
            auto get = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
            if (get != nullptr) {
                auto can = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
                it = table.servers.emplace(module, LoadedServer{get, can, 0}).first;
            }
        }
        if (it != table.servers.end()) {
            getClassObject = it->second.getClassObject;
            // Counted under the same lock that found the entry, so FreeUnusedInprocServers cannot
            // unload the module before or during the call below.
            ++it->second.activations;
        }
    }
    if (getClassObject == nullptr) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    if (extraLoad) FreeLibrary(module);  // the table's load keeps it
    // Called without the lock, since the server's code may itself activate another in-process
    // class and come back through this function.
    const HRESULT hr = getClassObject(clsid, iid, object);
    {
        LoadedServers& table = Servers();
        platform::MutexLock guard(table.lock);
        auto it = table.servers.find(module);
        // Ends this activation whether or not the call succeeded. From here only the library's own
        // DllCanUnloadNow answer keeps it loaded.
        if (it != table.servers.end()) --it->second.activations;
    }
    return hr;
}

// Takes servers out of the table in one pass and frees them in a second, so a module leaves the
// table before its code can go away.
void FreeUnusedInprocServers()
{
    std::vector<HMODULE> unload;
    {
        LoadedServers& table = Servers();
        platform::MutexLock guard(table.lock);
        for (auto it = table.servers.begin(); it != table.servers.end();) {
            const LoadedServer& s = it->second;
            // The count is tested first: a library still inside DllGetClassObject may not yet
            // count the object it is making, and could answer S_OK too early.
            if (s.activations == 0 && s.canUnloadNow != nullptr && s.canUnloadNow() == S_OK) {
                unload.push_back(it->first);
                it = table.servers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Gives back the table's load of each module. Its detach code can run here, so the lock is
    // already released.
    for (HMODULE module : unload) FreeLibrary(module);
}

}  // namespace platform::com

namespace platform {

// Counts modules, not classes: two classes served by one library count once.
size_t LoadedInprocServerCount()
{
    LoadedServers& table = Servers();
    platform::MutexLock guard(table.lock);
    return table.servers.size();
}

}  // namespace platform
