/*
 * Reads the source bits from the model's registry key and, separately, removes the matching
 * document source from the supported document. The two functions share only the bit value, which
 * both of them mask. Each registry failure reads as 0, and 0 leaves the document untouched.
 */
#include "driver/settings/disable_buttons.h"

#include "driver/settings/store_text.h"
#include "platform/registry/registry.h"

DWORD ReadDisableButtons(const std::u16string& modelName)
{
    const std::u16string keyName = u"Software\\Lumexa\\" + modelName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(key, u"DisableButtons", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value longer than four bytes already fails the query; a shorter one is caught by the size
    // test.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return 0;
    return value & kDisableButtonsSourceMask;
}

namespace {

bool DeleteFirst(MSXML6StoreBSTR& store, const WCHAR* path) { return store.SetContext(path) && store.DeleteNode(); }

}  // namespace

bool ApplyDisableButtons(MSXML6StoreBSTR& supported, DWORD bits)
{
    bits &= kDisableButtonsSourceMask;
    if (bits == 0) return false;
    SavedStorePosition position(supported);
    // With a single source left nothing may be deleted, or the scanner would have none.
    if (CountMatches(supported, u"//Item[@Name=\"DocumentSource\"]") <= 1) return false;

    bool deleted = false;
    if ((bits & kDisableFeederSource) != 0) {
        deleted = DeleteFirst(supported, u"//Item[@Name=\"DocumentSource\"][@Type=\"ADF\"]");
    } else {
        // The tray is tried only when no flatbed item was deleted, so at most one source goes.
        deleted = DeleteFirst(supported, u"//Item[@Name=\"DocumentSource\"][@Type=\"Flatbed\"]") ||
                  DeleteFirst(supported, u"//Item[@Name=\"DocumentSource\"][@Type=\"Tray\"]");
    }
    if (!deleted) return false;

    // The result is ignored because the mode may not be listed.
    DeleteFirst(supported, u"//DocumentSourceModes//Value[.=\"FixedMultiSource\"]");
    if (supported.SetContext(u"//DocumentSourceModes//Value[.=\"SingleSource\"]")) {
        supported.SetAttribute(u"IsCurrent", u"true");
        supported.SetAttribute(u"IsDefault", u"true");
    }
    return true;
}
