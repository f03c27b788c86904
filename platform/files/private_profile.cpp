/*
 * Reads and edits ini files by parsing the whole file on each call; nothing is cached. Decode
 * turns the bytes into lines and remembers the encoding, SectionOf and EntryOf classify a line,
 * and Encode turns the lines back into bytes. The integer getter is built on the string getter.
 * The writer changes the lines in memory and rewrites the file, so comments and unrelated entries
 * stay in place. A shared file lock for reading and an exclusive one for writing keep these
 * functions from seeing each other's half-written files.
 */
#include "platform/files/private_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/ansi_code_page.h"
#include "platform/files/windows_path.h"

namespace {

// Lines are held without their line ends. The unicode mark carries the encoding from Decode to
// Encode, so a rewrite keeps it; a new or empty file is ANSI.
struct ProfileText {
    bool unicode = false;
    std::vector<std::u16string> lines;
};

std::u16string Trim(std::u16string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
    return std::u16string(s.substr(b, e - b));
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    return bytes;
}

ProfileText Decode(const std::string& bytes)
{
    ProfileText text;
    std::u16string all;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.unicode = true;
        // Starts after the two mark bytes and takes the low byte first: 0x41 0x00 gives "A". An
        // odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            all.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
    } else {
        all = platform::AnsiToWide(bytes);
    }
    size_t start = 0;
    while (start <= all.size()) {
        const size_t nl = all.find(u'\n', start);
        std::u16string line = all.substr(start, nl == std::u16string::npos ? std::u16string::npos : nl - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // A text ending in a line break leaves an empty rest, which is not kept: "a\r\n" gives one
        // line. Keeping it would add a blank line to the file at each rewrite.
        if (nl == std::u16string::npos) {
            if (!line.empty()) text.lines.push_back(line);
            break;
        }
        text.lines.push_back(line);
        start = nl + 1;
    }
    return text;
}

// Each line gets CR LF, including a last line that had no line end and lines that were read with a
// bare LF.
std::string Encode(const ProfileText& text)
{
    std::u16string all;
    for (const auto& line : text.lines) all += line + u"\r\n";
    if (!text.unicode) return platform::WideToAnsi(all);
    std::string bytes = "\xFF\xFE";
    for (char16_t c : all) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::u16string& line, std::u16string& name)
{
    const std::u16string t = Trim(line);
    if (t.size() < 2 || t.front() != u'[') return false;
    // Text after the first closing bracket is ignored, so "[ a ] x" names the section "a".
    const size_t close = t.find(u']');
    if (close == std::u16string::npos) return false;
    name = Trim(std::u16string_view(t).substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false.
bool EntryOf(const std::u16string& line, std::u16string& key, std::u16string& value)
{
    const std::u16string t = Trim(line);
    if (t.empty() || t.front() == u';') return false;
    // Only the first equals sign splits, so a = "b=c" gives the key a and the value b=c. Blanks
    // are trimmed before the quotes are removed, which keeps blanks inside the quotes.
    const size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) return false;
    key = Trim(std::u16string_view(t).substr(0, eq));
    value = Trim(std::u16string_view(t).substr(eq + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return true;
}

bool LoadProfile(LPCWSTR fileName, ProfileText& text)
{
    const std::string host = platform::HostPathOf(fileName);
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    flock(fd, LOCK_SH);
    text = Decode(ReadAll(fd));
    flock(fd, LOCK_UN);
    close(fd);
    return true;
}

// Copies a text, or a zero-separated list, into the caller's buffer with the
// Windows truncation rules; returns the characters copied.
DWORD CopyOut(const std::u16string& value, bool list, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) return 0;
    if (!list) {
        // One place is kept for the closing zero: "hello" with size 4 gives n = 3 and the text
        // "hel". A result of size - 1 is the caller's hint that the text may be cut.
        const DWORD n = value.size() + 1 > size ? size - 1 : static_cast<DWORD>(value.size());
        std::memcpy(buffer, value.data(), n * sizeof(WCHAR));
        buffer[n] = 0;
        return n;
    }
    // Handled apart because size - 2 below would wrap around.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    // Each name in the list already ends in a zero, so one more closes it: "a" and "b" make 4
    // characters and need a size of 5.
    if (value.size() + 1 <= size) {
        std::memcpy(buffer, value.data(), value.size() * sizeof(WCHAR));
        buffer[value.size()] = 0;
        return static_cast<DWORD>(value.size());
    }
    // The cut can fall inside a name: "ab" and "cd" make 6 characters, and with size 6 the buffer
    // gets "ab", "c" and two zeros, and 4 is returned.
    std::memcpy(buffer, value.data(), (size - 2) * sizeof(WCHAR));
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace

// A file that cannot be opened is no early exit: the text stays empty, the loops find nothing, and
// the default or an empty list is returned with ERROR_FILE_NOT_FOUND. A missing key in an existing
// file gives the default with ERROR_SUCCESS.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    ProfileText text;
    const bool found = fileName != nullptr && LoadProfile(fileName, text);
    if (section == nullptr || key == nullptr) {
        std::u16string list;
        std::u16string current;
        bool inSection = false;
        for (const auto& line : text.lines) {
            std::u16string name, k, v;
            if (SectionOf(line, name)) {
                // Set anew at each header, so a later section of the same name adds its keys too.
                inSection = section != nullptr && platform::EqualNoCase(name, section);
                if (section == nullptr) list += name + std::u16string(1, u'\0');
            } else if (section != nullptr && inSection && EntryOf(line, k, v)) {
                list += k + std::u16string(1, u'\0');
            }
        }
        SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return CopyOut(list, true, buffer, size);
    }
    bool inSection = false;
    for (const auto& line : text.lines) {
        std::u16string name, k, v;
        if (SectionOf(line, name)) {
            inSection = platform::EqualNoCase(name, section);
        } else if (inSection && EntryOf(line, k, v) && platform::EqualNoCase(k, key)) {
            SetLastError(ERROR_SUCCESS);
            return CopyOut(v, false, buffer, size);
        }
    }
    std::u16string fallback = defaultValue != nullptr ? std::u16string(defaultValue) : std::u16string();
    while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyOut(fallback, false, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    WCHAR buffer[64];
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    // With the empty default, a missing file, a missing key and an empty value all give n = 0 and
    // so defaultValue. A value without leading digits, such as "abc", gives 0 instead.
    const DWORD n = GetPrivateProfileStringW(section, key, u"", buffer, 64, fileName);
    if (n == 0) return static_cast<UINT>(defaultValue);
    // Windows reads an optional sign, then decimal digits or "0x" and hex
    // digits, and stops at the first other character.
    const WCHAR* p = buffer;
    while (*p == u' ' || *p == u'\t') ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    unsigned long long value = 0;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        p += 2;
        for (;; ++p) {
            int d;
            if (*p >= u'0' && *p <= u'9') d = *p - u'0';
            else if (*p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
            else if (*p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
            else break;
            value = (value * 16 + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
        }
    } else {
        // The mask at each step keeps the number modulo 2^32, so "4294967297" gives 1.
        for (; *p >= u'0' && *p <= u'9'; ++p) value = (value * 10 + static_cast<unsigned>(*p - u'0')) & 0xFFFFFFFFull;
    }
    const auto v = static_cast<UINT>(value);
    // "-5" gives 0xFFFFFFFB, which reads as -5 when the caller takes it as INT.
    return negative ? static_cast<UINT>(0u - v) : v;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (section == nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const WCHAR* s : {section, key, value}) {
        for (const WCHAR* p = s; p != nullptr && *p != 0; ++p) {
            if (*p == u'\r' || *p == u'\n') {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
    }
    const std::string host = platform::HostPathOf(fileName);
    // Opened without truncation, because the old text must first be read under the lock.
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link.
    const int fd = open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Held from the read to the last write; otherwise two writers could start from the same old
    // text and one change would be lost.
    flock(fd, LOCK_EX);
    ProfileText text = Decode(ReadAll(fd));

    // Find the section, and the key inside it.
    size_t sectionLine = text.lines.size();
    // The line count stands for "not found" in sectionLine and keyLine; here it means that the
    // section runs to the end of the file.
    size_t sectionEnd = text.lines.size();
    size_t keyLine = text.lines.size();
    for (size_t i = 0; i < text.lines.size(); ++i) {
        std::u16string name, k, v;
        if (SectionOf(text.lines[i], name)) {
            // The next header of whatever name ends the search, so only the first section of that
            // name is edited.
            if (sectionLine != text.lines.size()) {
                sectionEnd = i;
                break;
            }
            if (platform::EqualNoCase(name, section)) sectionLine = i;
        } else if (sectionLine != text.lines.size() && key != nullptr && EntryOf(text.lines[i], k, v) &&
                   keyLine == text.lines.size() && platform::EqualNoCase(k, key)) {
            keyLine = i;
        }
    }
    if (key == nullptr) {
        if (sectionLine != text.lines.size()) {
            // Removes the header and everything up to the next header, comments and blank lines
            // included.
            text.lines.erase(text.lines.begin() + static_cast<long>(sectionLine),
                             text.lines.begin() + static_cast<long>(sectionEnd));
        }
    } else if (value == nullptr) {
        if (keyLine != text.lines.size()) text.lines.erase(text.lines.begin() + static_cast<long>(keyLine));
    } else {
        const std::u16string entry = std::u16string(key) + u"=" + value;
        if (keyLine != text.lines.size()) {
            text.lines[keyLine] = entry;
        } else if (sectionLine != text.lines.size()) {
            // After the section's last non-empty line.
            size_t at = sectionEnd;
            while (at > sectionLine + 1 && Trim(text.lines[at - 1]).empty()) --at;
            // For "[a]", "x=1", "", "[b]" the section ends at 3 and the blank line moves the place
            // to 2, so the entry lands right below "x=1".
            text.lines.insert(text.lines.begin() + static_cast<long>(at), entry);
        } else {
            text.lines.push_back(u"[" + std::u16string(section) + u"]");
            text.lines.push_back(entry);
        }
    }
    const std::string bytes = Encode(text);
    // ReadAll left the position at the old end; without the seek the new text would start there,
    // behind a gap of zero bytes.
    bool ok = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    flock(fd, LOCK_UN);
    close(fd);
    SetLastError(ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    return ok ? TRUE : FALSE;
}
