// Who the user is, and the firmware updater's per-user setting.
#include <memory>

#include "platform/qtwin/qt_wide_text.h"
#include "platform/qtwin/registry_settings.h"
#include "platform/security/security_ids.h"
#include "platform/services/tokens.h"
#include "platform/sync/sync.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

namespace {

// The value's name on the heap: Qt keeps the names a settings object wrote
// in a cache of its own after the object has gone, and a literal's text
// would go with this library when the host unloads it.
QString NotAskingName() { return QString::fromLatin1("NotAsking"); }

// Owns a SID from AllocateAndInitializeSid, which must be released with FreeSid, and frees it on
// every way out of the scope.
struct SidHolder {
    PSID sid = nullptr;
    ~SidHolder()
    {
        if (sid != nullptr) FreeSid(sid);
    }
};

bool AdministratorsSid(SidHolder& holder)
{
    // Two sub-authorities, 32 and 544, give S-1-5-32-544; the six zeros fill the unused places.
    return AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                    0, 0, 0, 0, 0, &holder.sid) != FALSE;
}

}  // namespace

bool CQHScannerQTModuleBase::IsUserAdmin()
{
    SidHolder admins;
    if (!AdministratorsSid(admins)) return false;
    BOOL member = FALSE;
    // A null token means the one of the calling thread. The group must be enabled in it, so an
    // administrator running without elevation gets false, as does a failed check.
    return CheckTokenMembership(nullptr, admins.sid, &member) && member != FALSE;
}

// Looks for the Administrators SID in the token's group list without regard to the group's
// attributes. An administrator who is not elevated is therefore found here, while IsUserAdmin says
// false.
bool CQHScannerQTModuleBase::IsUserInAdminGroup()
{
    HANDLE token = nullptr;
    // The thread has a token of its own only while impersonating; otherwise the process token is
    // used.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD needed = 0;
    // This call is meant to fail and only report the size needed. If it reports nothing, needed
    // stays 0 and the test below skips the search.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    bool found = false;
    SidHolder admins;
    if (needed >= sizeof(DWORD) && AdministratorsSid(admins) &&
        GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed)) {
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        // Caps the loop at the entries the buffer could hold. In a 64-bit build, 168 bytes less
        // the offset of 8, divided by 16, give 10.
        const size_t room = (needed - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES);
        for (DWORD i = 0; i < groups->GroupCount && i < room; ++i) {
            if (EqualSid(groups->Groups[i].Sid, admins.sid)) found = true;
        }
    }
    CloseHandle(token);
    return found;
}

std::u16string CQHScannerQTModuleBase::FirmwareUpdaterKey() const
{
    std::u16string name = m_friendlyName;
    // Cuts a "#" suffix and the character before it: "Scanner #2" has the mark at 8, is erased
    // from 7 and leaves "Scanner". Searching from index 2 keeps at least one character of the
    // name.
    const size_t hash = name.size() > 2 ? name.find(u'#', 2) : std::u16string::npos;
    if (hash != std::u16string::npos) name.erase(hash - 1);
    return u"Software\\Lumexa\\FWUpdater\\" + name;
}

bool CQHScannerQTModuleBase::IsFirmwareCheckEnabled()
{
    const auto settings = platform::qtwin::OpenRegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\") +
                                                                platform::qtwin::ToQString(FirmwareUpdaterKey()));
    // Only a stored 2 turns the check off. A missing value reads as 0 and a key that cannot be
    // opened gives null, and both leave it on.
    return settings == nullptr || settings->value(NotAskingName(), 0).toInt() != 2;
}

void CQHScannerQTModuleBase::setNotAsking(int value)
{
    FUNC_TRACE(u"pyrfwupdater::setNotAsking");
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"Value: %d", value);
    const auto settings = platform::qtwin::OpenRegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\") +
                                                                platform::qtwin::ToQString(FirmwareUpdaterKey()));
    if (settings != nullptr) settings->setValue(NotAskingName(), static_cast<unsigned>(value));
    FUNC_TRACE_END();
}
