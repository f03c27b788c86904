/*
 * Reads a file's version text through Version.dll, which is loaded for the call and released after
 * it. The lookup goes from the size of the version block to the block itself, then to its
 * translation table, and from there to the string stored for the first translation. Each step
 * needs the result of the one before, so the first that fails ends the lookup with the placeholder
 * text.
 */
#include "support/utilities/file_version.h"

#include <vector>

#include "platform/files/modules.h"
#include "support/utilities/format_utils.h"

namespace {

using SizeFunction = DWORD (*)(LPCWSTR, LPDWORD);
using InfoFunction = BOOL (*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL (*)(LPCVOID, LPCWSTR, LPVOID*, UINT*);

constexpr const WCHAR* kUnknownVersion = u"X, X, X, X";

std::u16string VersionText(HMODULE library, const std::u16string& path)
{
    auto size = reinterpret_cast<SizeFunction>(GetProcAddress(library, "GetFileVersionInfoSizeW"));
    auto info = reinterpret_cast<InfoFunction>(GetProcAddress(library, "GetFileVersionInfoW"));
    auto query = reinterpret_cast<QueryFunction>(GetProcAddress(library, "VerQueryValueW"));
    if (size == nullptr || info == nullptr || query == nullptr) return kUnknownVersion;

    DWORD handle = 0;
    const DWORD bytes = size(path.c_str(), &handle);
    if (bytes == 0) return kUnknownVersion;
    std::vector<BYTE> block(bytes);
    if (!info(path.c_str(), handle, bytes, block.data())) return kUnknownVersion;

    void* translation = nullptr;
    UINT length = 0;
    // The table holds pairs of words, language then code page; at least one whole pair, 4 bytes,
    // must be there before words[0] and words[1] are read.
    if (!query(block.data(), u"\\VarFileInfo\\Translation", &translation, &length) || translation == nullptr ||
        length < 2 * sizeof(WORD)) {
        return kUnknownVersion;
    }
    const auto* words = static_cast<const WORD*>(translation);
    // The words 0x0409 and 0x04B0, for example, give "\StringFileInfo\040904b0\FileVersion".
    const std::u16string name = FormatString(u"\\StringFileInfo\\%04x%04x\\FileVersion", words[0], words[1]);
    void* text = nullptr;
    if (!query(block.data(), name.c_str(), &text, &length) || text == nullptr || length == 0) return kUnknownVersion;
    // The length counts characters with the terminating zero; never read past it.
    const auto* characters = static_cast<const WCHAR*>(text);
    // Copied because the text lies inside block, which ends with this function. A stored "1.0"
    // with length 4 is cut back to 3 characters below.
    std::u16string version(characters, length);
    const size_t end = version.find(u'\0');
    if (end != std::u16string::npos) version.resize(end);
    return version;
}

}  // namespace

std::u16string GetFileVersionText(const std::u16string& path)
{
    HMODULE library = LoadLibraryW(u"Version.dll");
    if (library == nullptr) return kUnknownVersion;
    const std::u16string version = VersionText(library, path);
    FreeLibrary(library);
    return version;
}
