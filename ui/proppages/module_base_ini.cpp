// HWProps.ini in the driver folder.
#include "platform/devices/device_io.h"
#include "platform/files/private_profile.h"
#include "platform/sync/sync.h"
#include "support/utilities/format_utils.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

// The name is appended directly, so m_driverFolder has to end in a backslash.
std::u16string CQHScannerQTModuleBase::IniPath() const { return m_driverFolder + u"HWProps.ini"; }

int CQHScannerQTModuleBase::GetIniInt(const WCHAR* key, int defaultValue, const WCHAR* section)
{
    // The API returns an unsigned number; a default of -1 comes back as 0xFFFFFFFF and the cast
    // makes it -1 again.
    return static_cast<int>(GetPrivateProfileIntW(section, key, defaultValue, IniPath().c_str()));
}

std::u16string CQHScannerQTModuleBase::GetIniString(const WCHAR* key, const WCHAR* defaultValue, const WCHAR* section)
{
    // Room for 1024 characters and the terminator; longer values are cut.
    std::vector<WCHAR> text(1025, 0);
    const DWORD length = GetPrivateProfileStringW(section, key, defaultValue, text.data(),
                                                  static_cast<DWORD>(text.size()), IniPath().c_str());
    // A key that is present but empty also gives length 0, so it yields the default just like a
    // missing key.
    if (length == 0) return defaultValue != nullptr ? std::u16string(defaultValue) : std::u16string();
    return std::u16string(text.data(), length);
}

bool CQHScannerQTModuleBase::WriteIniString(const WCHAR* key, const WCHAR* value, const WCHAR* section)
{
    // The file holds settings every user's scans follow.
    if (!IsUserAdmin()) {
        LOG_WARN_MSG(u"WriteIniString refused for a user without elevated administrator rights: %s", key);
        return false;
    }
    const std::u16string path = IniPath();
    // OPEN_ALWAYS creates a missing file and leaves an existing one as it is, so size 0 covers
    // both a new and an empty file.
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // Windows keeps a file that starts with the mark in UTF-16.
        if (GetFileSize(file, nullptr) == 0) {
            const BYTE mark[2] = {0xFF, 0xFE};
            DWORD written = 0;
            WriteFile(file, mark, 2, &written, nullptr);
        }
        // Has to be closed before the profile call, because this handle shares the file for
        // reading only.
        CloseHandle(file);
    }
    return WritePrivateProfileStringW(section, key, value, path.c_str()) != FALSE;
}

bool CQHScannerQTModuleBase::WriteIniInt(const WCHAR* key, int value)
{
    return WriteIniString(key, FormatString(u"%d", value).c_str(), u"TWAIN");
}
