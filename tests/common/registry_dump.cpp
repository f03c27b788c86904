#include "tests/common/registry_dump.h"

#include "platform/base/wide_string.h"

namespace j82test {

void DumpRegistryTree(HKEY root, const std::u16string& path, const std::u16string& shown,
                      std::vector<std::string>& lines)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    lines.push_back(platform::Narrow(shown));
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLength = 256;
        BYTE data[1024];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        lines.push_back("  " +
                        (nameLength == 0 ? std::string("@") : platform::Narrow(std::u16string(name, nameLength))) +
                        " = " + platform::Narrow(text));
    }
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameLength);
    }
    RegCloseKey(key);
    for (const std::u16string& subkey : subkeys)
        DumpRegistryTree(root, path + u"\\" + subkey, shown + u"\\" + subkey, lines);
}

}  // namespace j82test
