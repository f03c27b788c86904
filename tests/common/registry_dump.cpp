/*
 * Walks a registry tree depth first and appends lines of text to one shared vector. A key gives
 * its own line, then its values, then its subkeys with everything below them. The real path opens
 * the keys while a parallel shown path is printed, so a caller can hide a prefix that differs
 * between runs.
 */
#include "tests/common/registry_dump.h"

#include <cstdio>

#include "platform/base/wide_string.h"

namespace j82test {

namespace {

std::string ValueText(DWORD type, const BYTE* data, DWORD size)
{
    char buffer[16];
    // A REG_DWORD that is not 4 bytes long falls through to the hex form.
    if (type == REG_DWORD && size == 4) {
        // Lowest byte first: 01 00 04 80 gives 0x80040001. The top byte is widened before its
        // shift, which keeps it out of an int's sign bit.
        const DWORD value = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16) | static_cast<DWORD>(data[3])
                                                                                             << 24;
        std::snprintf(buffer, sizeof buffer, "0x%08X", value);
        return std::string("dword:") + buffer;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Halving the size drops an odd last byte. Zeros are then stripped from the end only, so
        // those between the strings of a REG_MULTI_SZ stay.
        std::u16string text(size / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        while (!text.empty() && text.back() == 0) text.pop_back();
        const std::string narrow = platform::Narrow(text);
        if (type == REG_EXPAND_SZ) return "expand:" + narrow;
        return type == REG_MULTI_SZ ? "multi:" + narrow : narrow;
    }
    std::string hex = "hex:";
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", data[i]);
        hex += buffer;
    }
    return hex;
}

}  // namespace

void DumpRegistryTree(HKEY root, const std::u16string& path, const std::u16string& shown,
                      std::vector<std::string>& lines)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    lines.push_back(platform::Narrow(shown));
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Set again in each round, as the call replaces it with the length of the name found; the
        // same holds for size.
        DWORD nameLength = 256;
        BYTE data[2048];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        lines.push_back("  " +
                        (nameLength == 0 ? std::string("@") : platform::Narrow(std::u16string(name, nameLength))) +
                        " = " + ValueText(type, data, size));
    }
    // Names are gathered first so that the key can be closed before the recursion; the depth of
    // the tree then adds no open handles.
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameLength);
    }
    RegCloseKey(key);
    for (const std::u16string& subkey : subkeys) {
        DumpRegistryTree(root, path + u"\\" + subkey, shown + u"\\" + subkey, lines);
    }
}

std::vector<std::string> DumpRegistryTree(HKEY root, const std::u16string& path)
{
    std::vector<std::string> lines;
    DumpRegistryTree(root, path, path, lines);
    return lines;
}

}  // namespace j82test
