/*
 * Builds the "NAME=value" strings a child process is started with, from a list of Windows
 * variables and the child's command line. Path is sent twice: its host folders as PATH, and the
 * whole of it in a variable of its own, from which the child's table is seeded.
 */
#include "platform/files/environment_handoff.h"

#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"

namespace platform::files {

namespace {

// Expects a folded name. These variables are not passed on from the table; ChildEnvironment
// appends fresh values for some, and the service start is left out, so a child does not inherit
// it.
bool IsPlatformVariable(const std::u16string& folded)
{
    return folded == u"J82_SYSROOT" || folded == u"J82_TIMESCALE" || folded == u"J82_WINDOWS_PATH" ||
           folded == u"J82_COMMAND_LINE" || folded == u"J82_SERVICE_START";
}

// Keeps the entries that start with "/": "C:\Tools;/usr/bin;/bin" becomes "/usr/bin:/bin".
std::string HostFoldersOf(const std::u16string& path)
{
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u';', start);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string entry = path.substr(start, end - start);
        if (!entry.empty() && entry[0] == u'/') {
            if (!out.empty()) out += ':';
            out += Utf16ToUtf8(entry);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::u16string, std::u16string>>& variables,
                                          const std::u16string& commandLine)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : variables) {
        const std::u16string folded = FoldCase(name);
        if (IsPlatformVariable(folded)) continue;
        if (folded == u"PATH") {
            const std::string hostFolders = HostFoldersOf(value);
            if (!hostFolders.empty()) out.push_back("PATH=" + hostFolders);
            out.push_back(std::string(kHandedPathVariable) + "=" + Utf16ToUtf8(value));
            continue;
        }
        out.push_back(Utf16ToUtf8(name) + "=" + Utf16ToUtf8(value));
    }
    out.push_back("J82_SYSROOT=" + SystemRoot());
    char scale[64];
    // 17 significant digits are enough for a double to be read back unchanged.
    std::snprintf(scale, sizeof scale, "%.17g", TimeScale());
    out.push_back(std::string("J82_TIMESCALE=") + scale);
    out.push_back(std::string(kCommandLineVariable) + "=" + Utf16ToUtf8(commandLine));
    return out;
}

}  // namespace platform::files
