/*
 * Looks up the user and host names as UTF-16 and copies them into caller buffers by the Windows
 * size rules. Both exported calls fetch the name first, then compare its length with *size, which
 * is input and output at once.
 */
#include "platform/services/account_names.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace platform {

std::u16string ProcessUserName()
{
    // A non-empty USER wins; the password database is asked only without it, by the effective user
    // id.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != 0) return Utf8ToUtf16(user);
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that no entry matches, so both are checked.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return Utf8ToUtf16(found->pw_name);
    }
    return std::u16string();
}

std::u16string ComputerNameOfHost()
{
    // Zero-filled and passed one byte short, so the text stays terminated even when the host name
    // is cut.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == 0) return u"LOCALHOST";
    std::string name(host);
    // Without a dot, find gives npos and the whole name stays. "build-server-042.lan" ends as
    // "BUILD-SERVER-04".
    name = name.substr(0, name.find('.'));
    name.resize(std::min<std::size_t>(name.size(), MAX_COMPUTERNAME_LENGTH));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return Utf8ToUtf16(name);
}

}  // namespace platform

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = platform::ProcessUserName();
    if (name.empty()) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    // Counts the terminator, on success too: "anna" reports 5.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = needed;
    return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = platform::ComputerNameOfHost();
    // "LOCALHOST" needs *size of at least 10; 9 fails and reports 10, while success reports 9.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}
