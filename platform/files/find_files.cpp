/*
 * Lists the files of a folder that match a wildcard pattern, through a search handle.
 * FindFirstFileW reads the folder once, stores the sorted matches in a FileSearch and returns the
 * first; FindNextFileW hands out the rest from that list, and FindClose ends the search. Files
 * created or removed after the first call therefore do not change a running search. The Windows
 * folder's path is also answered here, as a fixed string.
 */
#include "platform/files/find_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/file_system.h"
#include "platform/files/windows_path.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/handles.h"
#include "platform/sync/kernel_object.h"

namespace {

// Holds the complete result of a search; next is the index of the record that FindNextFileW
// returns next.
class FileSearch : public platform::sync::KernelObject {
public:
    std::vector<WIN32_FIND_DATAW> matches;
    size_t next = 0;
};

// Folds only A to Z, so accented letters must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool Matches(std::u16string_view pattern, std::u16string_view name)
{
    // Iterative match with the last star to fall back to.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::u16string_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for an empty run; its position and the place in the name are
            // kept for a later retry.
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            // A mismatch makes the last star take one more unit. For "*b" and "abb", the star
            // first takes "a", then "ab", after which the final "b" matches the end of the name.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// Fills a record without throwing: a size that cannot be read is reported as 0.
WIN32_FIND_DATAW Record(const std::filesystem::directory_entry& entry, const std::u16string& name)
{
    WIN32_FIND_DATAW data{};
    std::error_code error;
    const bool folder = entry.is_directory(error);
    data.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    const std::uintmax_t size = folder ? 0 : entry.file_size(error);
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    data.nFileSizeHigh = static_cast<DWORD>(error ? 0 : size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(error ? 0 : size & 0xFFFFFFFFu);
    // Longer names are cut at 259 units; the record starts zeroed, so a zero follows the name.
    const size_t length = std::min<size_t>(name.size(), 259);
    std::memcpy(data.cFileName, name.data(), length * sizeof(WCHAR));
    return data;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found)
{
    if (pattern == nullptr || found == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string whole(pattern, platform::WideLength(pattern));
    const size_t slash = whole.find_last_of(u"\\/");
    if (slash == std::u16string::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // "C:\X\*.txt" splits into folder "C:\X" and pattern "*.txt". A pattern that ends in a slash
    // leaves an empty name pattern, which matches no file and ends in ERROR_FILE_NOT_FOUND.
    const std::u16string folder = whole.substr(0, slash);
    const std::u16string namePattern = whole.substr(slash + 1);
    std::error_code error;
    // For a pattern such as "\*.txt" the folder part is empty, so the root is searched.
    const std::filesystem::path host(platform::HostPathOf(folder.empty() ? u"\\" : folder));
    if (!std::filesystem::is_directory(host, error)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FileSearch>();
    std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> named;
    // The iterator leaves out "." and "..", so they do not appear among the matches.
    for (const auto& entry : std::filesystem::directory_iterator(host, error)) {
        const std::u16string name = platform::Utf8ToUtf16(entry.path().filename().string());
        if (Matches(namePattern, name)) named.emplace_back(name, Record(entry, name));
    }
    // The iterator's order is unspecified, so sorting makes results repeatable. It compares UTF-16
    // units, which puts "B" before "a".
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, data] : named) search->matches.push_back(data);
    if (search->matches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *found = search->matches[0];
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::sync::InsertHandle(search);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW found)
{
    const auto search = platform::sync::ObjectAs<FileSearch>(handle);
    if (!search || found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->matches.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *found = search->matches[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    // Checks the kind of handle first, so that a handle to some other object is refused here
    // instead of being closed.
    if (!platform::sync::ObjectAs<FileSearch>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}

// The path has 10 units: a size of 10 returns 11 and writes nothing, while 11 is enough and
// returns 10.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    static const char16_t kWindows[] = u"C:\\Windows";
    const UINT length = static_cast<UINT>(platform::WideLength(kWindows));
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, kWindows, (length + 1) * sizeof(WCHAR));
    return length;
}
