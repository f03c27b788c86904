#pragma once

// The installer log of the test's system root.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

// Makes C:\Log, so the installer log is written.
inline void EnableInstallerLog() { std::filesystem::create_directories(platform::HostPathOf(u"C:\\Log")); }

inline std::string InstallerLogPath() { return platform::HostPathOf(u"C:\\Log\\CoInstaller.log"); }

// The messages of the log's lines, without the time and id prefix and the
// line end.
inline std::vector<std::string> InstallerLogMessages()
{
    std::vector<std::string> out;
    const std::string text = ReadTextFile(InstallerLogPath());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t tid = line.find(" TID:");
        out.push_back(tid == std::string::npos || tid + 14 > line.size() ? line : line.substr(tid + 14));
        start = end + 2;
    }
    return out;
}

inline bool InstallerLogHas(const std::string& message)
{
    for (const auto& m : InstallerLogMessages()) {
        if (m == message) return true;
    }
    return false;
}

}  // namespace j82test
