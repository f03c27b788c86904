/*
 * Reads and writes whole document files in binary mode, so the bytes pass unchanged. Both
 * directions refuse an empty name or a URL before HostPathOf turns the name into a path for fopen.
 */
#include "support/xml/dom/xml_file.h"

#include <cstdio>

#include "platform/files/windows_path.h"

namespace xmldom {

namespace {

// "scheme:" with a scheme of two or more letters (one letter is a drive).
bool IsUrl(std::u16string_view name)
{
    size_t i = 0;
    while (i < name.size() && ((name[i] >= u'a' && name[i] <= u'z') || (name[i] >= u'A' && name[i] <= u'Z') ||
                               (i > 0 && ((name[i] >= u'0' && name[i] <= u'9') || name[i] == u'+' || name[i] == u'-' ||
                                          name[i] == u'.')))) {
        ++i;
    }
    // "http:" stops at i = 4 on the colon and is a URL; "C:" stops at i = 1 and stays a path.
    return i >= 2 && i < name.size() && name[i] == u':';
}

}  // namespace

bool ReadDocumentFile(std::u16string_view fileName, std::string& bytes, std::u16string& reason)
{
    if (fileName.empty() || IsUrl(fileName)) {
        reason = u"Only local files can be loaded.";
        return false;
    }
    FILE* file = std::fopen(platform::HostPathOf(fileName).c_str(), "rb");
    if (file == nullptr) {
        reason = u"The system cannot locate the object specified.";
        return false;
    }
    // Cleared only once the file is open, so a refused or missing file leaves the caller's bytes
    // as they were.
    bytes.clear();
    char buffer[65536];
    size_t n;
    bool ok = true;
    try {
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    } catch (...) {
        // Caught here so that the file is still closed when the buffer cannot grow.
        ok = false;
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(file) != 0) ok = false;
    std::fclose(file);
    if (!ok) reason = u"The file could not be read.";
    return ok;
}

bool WriteDocumentFile(std::u16string_view fileName, const std::string& bytes)
{
    if (fileName.empty() || IsUrl(fileName)) return false;
    FILE* file = std::fopen(platform::HostPathOf(fileName).c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data, so a write error may show only here and has to count.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace xmldom
