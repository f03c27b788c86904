/*
 * Wraps registry keys below HKEY_LOCAL_MACHINE in a move-only owner and converts strings, string
 * lists and DWORDs to or from their stored bytes. OpenMachine or CreateMachine gives the key, the
 * read and write methods use it, and the destructor closes it. A failed open yields an empty
 * RegistryKey and drops the error code, so callers test the object before using it. Failed reads
 * give nullopt, while writes return the registry's status.
 */
#include "platform/devices/device_registry.h"

#include "platform/base/win_errors.h"

namespace platform::devices {

RegistryKey::~RegistryKey()
{
    if (m_key != nullptr) RegCloseKey(m_key);
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    // Without this test a self-assignment would close the key and leave the object empty.
    if (this != &other) {
        if (m_key != nullptr) RegCloseKey(m_key);
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

RegistryKey RegistryKey::OpenMachine(const std::u16string& path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return RegistryKey();
    return RegistryKey(key);
}

RegistryKey RegistryKey::CreateMachine(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return RegistryKey();
    }
    return RegistryKey(key);
}

std::optional<std::u16string> RegistryKey::ReadString(const char16_t* name) const
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Rounds an odd byte count up, so the buffer is not smaller than size: 6 bytes give 3 units,
    // and 5 bytes also give 3.
    std::u16string text((size + 1) / sizeof(WCHAR), u'\0');
    if (size > 0 &&
        RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The stored bytes hold the terminating zero (and maybe more than one).
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

std::optional<DWORD> RegistryKey::ReadDword(const char16_t* name) const
{
    DWORD type = 0;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    if (RegQueryValueExW(m_key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) return std::nullopt;
    // A value of another type or length is treated as missing, not converted.
    if (type != REG_DWORD || size != sizeof bytes) return std::nullopt;
    return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
           (static_cast<DWORD>(bytes[3]) << 24);
}

LSTATUS RegistryKey::WriteString(const char16_t* name, const std::u16string& text) const
{
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

LSTATUS RegistryKey::WriteMultiString(const char16_t* name, const std::vector<std::u16string>& texts) const
{
    std::u16string joined;
    for (const auto& text : texts) {
        joined += text;
        joined += u'\0';
    }
    // The extra zero ends the list: A and BC are stored as A, 0, B, C, 0, 0, which is six units or
    // 12 bytes.
    joined += u'\0';
    const auto size = static_cast<DWORD>(joined.size() * sizeof(WCHAR));
    return RegSetValueExW(m_key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()), size);
}

LSTATUS RegistryKey::WriteDword(const char16_t* name, DWORD value) const
{
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return RegSetValueExW(m_key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

std::vector<std::u16string> RegistryKey::SubkeyNames() const
{
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256] = {};
        // Set anew on each pass, because the call replaces the buffer size with the length of the
        // name.
        DWORD length = 256;
        if (RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

LSTATUS DeleteMachineTree(const std::u16string& path)
{
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    // A missing key counts as deleted, so a removal that stopped halfway can be run again.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace platform::devices
