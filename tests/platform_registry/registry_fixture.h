/*
 * Wraps the registry calls so that a test can make, fill, read and list keys in one line each.
 * Create and Open put the handle into a Key, which closes it at the end of its scope. They and the
 * setters return the call's status, while the readers that take a path turn a failure into marker
 * text that shows up in a comparison.
 */
#pragma once

// Small helpers over the registry calls for the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/windows.h"

namespace j82test {

// An open key closed at the end of the scope.
class Key {
public:
    Key() = default;
    explicit Key(HKEY h) : m_h(h) {}
    ~Key()
    {
        if (m_h != nullptr) RegCloseKey(m_h);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // For a Key that holds nothing yet: the call writes over the stored handle without closing it.
    HKEY* Out() { return &m_h; }
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

inline LSTATUS Create(HKEY root, const char16_t* path, Key& key, REGSAM sam = KEY_ALL_ACCESS,
                      DWORD* disposition = nullptr)
{
    return RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, key.Out(), disposition);
}

inline LSTATUS Open(HKEY root, const char16_t* path, Key& key, REGSAM sam = KEY_READ)
{
    return RegOpenKeyExW(root, path, 0, sam, key.Out());
}

inline LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ)
{
    // The size is in bytes and includes the terminating zero: u"J82" gives (3 + 1) * 2 = 8.
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

inline LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// A string value's text without its terminating zero; "<error N>" on failure.
inline std::u16string GetString(HKEY root, const char16_t* path, const char16_t* name, REGSAM sam = KEY_READ)
{
    Key key;
    LSTATUS rc = Open(root, path, key, sam);
    if (rc != ERROR_SUCCESS) return u"<error " + platform::Widen(std::to_string(rc)) + u">";
    WCHAR buffer[512] = {};
    // Holds back one character of the zero-filled buffer, so data stored without a terminator
    // still ends in a zero.
    DWORD size = sizeof buffer - sizeof(WCHAR);
    rc = RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc != ERROR_SUCCESS) return u"<error " + platform::Widen(std::to_string(rc)) + u">";
    return std::u16string(buffer);
}

inline std::vector<std::u16string> SubKeys(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Set anew in each round, because the call replaces it with the length of the name it
        // found, without the terminator.
        DWORD length = 256;
        const LSTATUS rc = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // Any failure ends the loop, but only running out of items is expected; another error
        // fails the test and returns the names found so far.
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

inline std::vector<std::u16string> SubKeys(HKEY root, const char16_t* path, REGSAM sam = KEY_READ)
{
    Key key;
    if (Open(root, path, key, sam) != ERROR_SUCCESS) return {u"<cannot open>"};
    return SubKeys(key.Get());
}

}  // namespace j82test
