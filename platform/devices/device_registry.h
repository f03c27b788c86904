#pragma once

// Internal: the registry calls the device tree makes, as small helpers over
// the registry of the stand-in (every call its own transaction).
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::devices {

// An open registry key, closed with the object.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // An existing key below HKLM (null key when it is missing).
    static RegistryKey OpenMachine(const std::u16string& path, REGSAM access = KEY_READ);
    // The key below HKLM, made with every missing parent.
    static RegistryKey CreateMachine(const std::u16string& path);

    explicit operator bool() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

    std::optional<std::u16string> ReadString(const char16_t* name) const;
    std::optional<DWORD> ReadDword(const char16_t* name) const;
    LSTATUS WriteString(const char16_t* name, const std::u16string& text) const;
    LSTATUS WriteMultiString(const char16_t* name, const std::vector<std::u16string>& texts) const;
    LSTATUS WriteDword(const char16_t* name, DWORD value) const;
    // Names of the subkeys, in the registry's order.
    std::vector<std::u16string> SubkeyNames() const;

private:
    explicit RegistryKey(HKEY key) : m_key(key) {}
    HKEY m_key = nullptr;
};

// Deletes the key below HKLM with everything under it; missing is fine.
LSTATUS DeleteMachineTree(const std::u16string& path);

}  // namespace platform::devices
