/*
 * Finds a non-empty user name by trying the active console session, then the calling thread, then
 * a fixed word. An empty string from either helper means "not found" and moves the search on.
 */
#include "driver/common/console_user_name.h"

#include "platform/files/modules.h"
#include "platform/services/account_names.h"
#include "platform/services/console_session.h"

namespace {

using QuerySessionInformation = BOOL (*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
using FreeSessionMemory = void (*)(void*);

constexpr DWORD kUserNameLength = 260;

// The session API is looked up at run time, so a system without the library or either function
// gives an empty name, not a load failure.
std::u16string ConsoleSessionUser(DWORD session)
{
    HMODULE library = LoadLibraryW(u"Wtsapi32.dll");
    if (library == nullptr) return std::u16string();
    std::u16string name;
    auto query = reinterpret_cast<QuerySessionInformation>(GetProcAddress(library, "WTSQuerySessionInformationW"));
    auto release = reinterpret_cast<FreeSessionMemory>(GetProcAddress(library, "WTSFreeMemory"));
    LPWSTR answer = nullptr;
    DWORD bytes = 0;
    if (query != nullptr && release != nullptr &&
        query(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &answer, &bytes) && answer != nullptr) {
        // Within the bytes answered, up to the terminator.
        const std::size_t limit = bytes / sizeof(WCHAR);
        // The answer's size is in bytes: 10 bytes give a limit of 5 characters, and "USER" with
        // its terminator stops at 4.
        std::size_t length = 0;
        while (length < limit && answer[length] != 0) ++length;
        // Copy first, then release, then unload: the release function lives in the library.
        name.assign(answer, length);
        release(answer);
    }
    FreeLibrary(library);
    return name;
}

std::u16string ThreadUser()
{
    WCHAR buffer[kUserNameLength + 1] = {};
    DWORD size = kUserNameLength;
    if (!GetUserNameW(buffer, &size)) return std::u16string();
    return std::u16string(buffer);
}

}  // namespace

std::u16string GetConsoleUserName()
{
    std::u16string name;
    const DWORD session = WTSGetActiveConsoleSessionId();
    if (session != platform::kNoConsoleSession) name = ConsoleSessionUser(session);
    if (name.empty()) name = ThreadUser();
    if (name.empty()) name = u"USER";
    return name;
}
