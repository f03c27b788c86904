/*
 * Keeps a process-wide table of Windows environment variables and serves the get, set and expand
 * calls from it. The first use copies the host's environment into the table; from then on changes
 * touch the table and not the host's variables. Entries are keyed by the case-folded name and
 * carry the spelling they were first given. The functions that use the table take its lock and
 * seed it before looking anything up, while expansion goes through GetEnvironmentVariableW and
 * holds no lock of its own.
 */
#include "platform/files/environment.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/environment_handoff.h"

namespace platform {

namespace {

struct Entry {
    std::u16string name;
    std::u16string value;
};

struct EnvironmentTable {
    // Guards the table; held only for a lookup or a change of it, never
    // across a call out.
    platform::Mutex lock;
    bool seeded J82_GUARDED_BY(lock) = false;
    std::map<std::u16string, Entry> entries J82_GUARDED_BY(lock);  // by folded name
};

// The table is created on first use and never deleted, so code that runs during static destruction
// can still reach it.
EnvironmentTable& TheTable()
{
    static auto* table = new EnvironmentTable();
    return *table;
}

// Rebuilds the table from environ, dropping whatever it held. The variables used to hand data to a
// child process are kept out of it, and a handed-over Path takes precedence over the host's PATH.
void SeedLocked(EnvironmentTable& t) J82_REQUIRES(t.lock)
{
    t.entries.clear();
    std::optional<std::u16string> handedPath;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Skips strings without "=" and those that start with it, which would give an empty name.
        if (eq == nullptr || eq == *e) continue;
        const std::string name(*e, static_cast<size_t>(eq - *e));
        const std::u16string value = Utf8ToUtf16(eq + 1);
        if (name == files::kHandedPathVariable) {
            handedPath = value;
            continue;
        }
        if (name == files::kCommandLineVariable || name == files::kServiceStartVariable) continue;
        std::u16string wideName = Utf8ToUtf16(name);
        std::u16string wideValue = value;
        if (name == "PATH") {
            wideName = u"Path";
            // Host lists use ":" between entries, so "/usr/bin:/bin" becomes "/usr/bin;/bin".
            for (auto& c : wideValue) {
                if (c == u':') c = u';';
            }
        }
        // emplace keeps the entry that is already there, so of two host names that differ only in
        // case the first in environ wins.
        t.entries.emplace(FoldCase(wideName), Entry{wideName, wideValue});
    }
    // Applied after the loop, so it replaces the host's PATH wherever the two stand in environ.
    if (handedPath) t.entries[u"PATH"] = Entry{u"Path", *handedPath};
    t.seeded = true;
}

// Seeds the table from the process environment on its first use.
void SeedOnceLocked(EnvironmentTable& t) J82_REQUIRES(t.lock)
{
    if (!t.seeded) SeedLocked(t);
}

}  // namespace

void ResetEnvironment()
{
    EnvironmentTable& t = TheTable();
    platform::MutexLock lock(t.lock);
    SeedLocked(t);
}

std::vector<std::pair<std::u16string, std::u16string>> EnvironmentEntries()
{
    EnvironmentTable& t = TheTable();
    platform::MutexLock lock(t.lock);
    SeedOnceLocked(t);
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& [folded, entry] : t.entries) out.emplace_back(entry.name, entry.value);
    return out;
}

std::vector<std::u16string> PathEntries()
{
    // The value is copied under the lock and split after the lock is released.
    std::u16string path;
    {
        EnvironmentTable& t = TheTable();
        platform::MutexLock lock(t.lock);
        SeedOnceLocked(t);
        auto it = t.entries.find(u"PATH");
        if (it != t.entries.end()) path = it->second.value;
    }
    std::vector<std::u16string> out;
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop. "a;;b" gives "a" and "b", since
    // an entry with end equal to start is dropped.
    while (start <= path.size()) {
        size_t end = path.find(u';', start);
        if (end == std::u16string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace platform

// Copies the value out under the lock, then works on the copy. For "abc" a size of 3 returns 4 and
// writes nothing; a size of 4 writes three units and the zero and returns 3.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string value;
    {
        auto& t = platform::TheTable();
        platform::MutexLock lock(t.lock);
        platform::SeedOnceLocked(t);
        auto it = t.entries.find(platform::FoldCase(std::u16string_view(name, platform::WideLength(name))));
        if (it == t.entries.end()) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = it->second.value;
    }
    const auto length = static_cast<DWORD>(value.size());
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
    // An empty value also returns 0, so the last error is cleared to tell it from a variable that
    // is not set.
    if (length == 0) SetLastError(ERROR_SUCCESS);
    return length;
}

// Refuses names that contain "=", because seeding splits "NAME=value" at the first one. Removing a
// variable that is not set succeeds as well.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    if (name == nullptr || name[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string wideName(name, platform::WideLength(name));
    if (wideName.find(u'=') != std::u16string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& t = platform::TheTable();
    platform::MutexLock lock(t.lock);
    platform::SeedOnceLocked(t);
    const std::u16string folded = platform::FoldCase(wideName);
    if (value == nullptr) {
        t.entries.erase(folded);
        return TRUE;
    }
    auto it = t.entries.find(folded);
    const std::u16string wideValue(value, platform::WideLength(value));
    if (it == t.entries.end()) {
        t.entries.emplace(folded, platform::Entry{wideName, wideValue});
    } else {
        // Only the value changes: setting "PATH" over an entry written as "Path" leaves the name
        // "Path".
        it->second.value = wideValue;
    }
    return TRUE;
}

// Scans the source for pairs of percent signs and builds the result aside. Inserted values are not
// scanned again, so a percent sign inside a value stays literal.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string text(source, platform::WideLength(source));
    std::u16string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(u'%', at);
        const size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::u16string name = text.substr(open + 1, close - open - 1);
        const DWORD needed = name.empty() ? 0 : GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        // With A unset and B set to "x", "%A%B%" first yields "%A", then resumes at the second
        // percent sign and finds B, giving "%Ax". An empty name takes this path too, so "%%" stays
        // "%%".
        if (needed == 0) {
            // Not a variable: the first percent sign stays, the second may
            // open the next name.
            out += text.substr(open, close - open);
            at = close;
            continue;
        }
        std::u16string value(needed, u'\0');
        // The first call returned the size with the terminating zero, the second returns the
        // length without it, so resize drops the zero from the string.
        value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), needed));
        out += value;
        at = close + 1;
    }
    const auto units = static_cast<DWORD>(out.size() + 1);
    if (destination != nullptr && size >= units) std::memcpy(destination, out.c_str(), units * sizeof(WCHAR));
    return units;
}
