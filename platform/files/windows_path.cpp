/*
 * Turns a Windows path into a host path by walking its components below the system root and
 * matching each against what is on disk. A path without a drive letter skips the walk and only has
 * its backslashes turned. The result need not exist: unmatched components keep the spelling given.
 */
#include "platform/files/windows_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"

namespace platform {

namespace {

// Runs of separators and trailing ones yield no empty parts, so "\X\\Y\" gives X and Y.
std::vector<std::string> SplitComponents(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// The existing entry of folder whose name equals name ignoring case; name
// itself when there is none.
std::string MatchEntry(const std::string& folder, const std::string& name)
{
    struct stat st {};
    const std::string exact = folder + "/" + name;
    // An exact match wins over entries differing in case and saves the folder scan. lstat also
    // accepts a link whose target is missing.
    if (lstat(exact.c_str(), &st) == 0) return name;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return name;
    std::string found = name;
    const std::u16string wanted = Utf8ToUtf16(name);
    while (dirent* e = readdir(dir)) {
        if (EqualNoCase(Utf8ToUtf16(e->d_name), wanted)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string HostPathOf(std::u16string_view windowsPath)
{
    std::string text = Utf16ToUtf8(windowsPath);
    // Must come before the drive test, which looks at the first two characters.
    if (text.rfind("\\\\?\\", 0) == 0) text = text.substr(4);
    const bool hasDrive = text.size() >= 2 && text[1] == ':' &&
                          ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (!hasDrive) {
        std::string out = text;
        for (char& c : out) {
            if (c == '\\') c = '/';
        }
        return out;
    }
    std::string out = SystemRoot();
    out += '/';
    out += static_cast<char>(text[0] >= 'a' ? text[0] - 32 : text[0]);
    for (const std::string& part : SplitComponents(text.substr(2))) {
        if (part == ".") continue;
        if (part == "..") {
            const size_t slash = out.rfind('/');
            // Keeps ".." from climbing above the drive folder. With root "/r", "/r/C/X" has its
            // last slash at 4, above 3, and shrinks to "/r/C"; there the slash is at 2 and nothing
            // is cut.
            if (slash != std::string::npos && slash > SystemRoot().size() + 1) out.resize(slash);
            continue;
        }
        out += '/';
        // The folder searched is the path matched so far, without the slash just added.
        out += MatchEntry(out.substr(0, out.size() - 1), part);
    }
    return out;
}

}  // namespace platform
