// Started by the registry tests, in the system root of the test:
//   j82-registry-helper write <key> <prefix> <count>
//       writes the DWORD values <prefix>0.. (value i holds i) and the
//       subkeys <prefix>0.. under HKLM\<key>, one call each
//   j82-registry-helper answer <key> <value> <ms>
//       waits until HKLM\<key> holds <value>, then writes <value>_seen
//       holding the same data plus one; exit 2 when it never came
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/windows.h"

namespace {

std::u16string Wide(const char* text) { return platform::Widen(text); }

int Write(const std::u16string& key, const std::u16string& prefix, int count)
{
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != 0) {
        return 3;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string name = prefix + platform::Widen(std::to_string(i));
        const DWORD data = static_cast<DWORD>(i);
        if (RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4) != 0) return 4;
        HKEY sub = nullptr;
        if (RegCreateKeyExW(h, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr) != 0) return 5;
        RegCloseKey(sub);
    }
    RegCloseKey(h);
    return 0;
}

int Answer(const std::u16string& key, const std::u16string& value, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h) == 0) {
            DWORD data = 0;
            DWORD size = sizeof data;
            if (RegQueryValueExW(h, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == 0) {
                ++data;
                const std::u16string seen = value + u"_seen";
                const LSTATUS rc =
                    RegSetValueExW(h, seen.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4);
                RegCloseKey(h);
                return rc == 0 ? 0 : 4;
            }
            RegCloseKey(h);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "write") return Write(Wide(argv[2]), Wide(argv[3]), std::atoi(argv[4]));
    if (argc == 5 && std::string(argv[1]) == "answer") return Answer(Wide(argv[2]), Wide(argv[3]), std::atoi(argv[4]));
    return 100;
}
