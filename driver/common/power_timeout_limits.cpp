/*
 * Keeps one process-wide set of power-timer limits behind a lock. A load parses the
 * supported-settings document, fills the off, ERP and sleep limits from it and from the system's
 * region, then lets the registry replace the sleep range. Readers get a copy of the whole set, so
 * they see it either before or after a load, not halfway. The power-off switch is read from the
 * registry at each call and shares no state with the limits.
 */
#include "driver/common/power_timeout_limits.h"

#include "driver/common/lld_text_helpers.h"
#include "driver/common/xml_resources.h"
#include "platform/base/mutex.h"
#include "platform/registry/registry.h"
#include "support/xml/xml_store.h"

namespace {

// Guards the limits. Held while a load fills them from the parsed
// document and the registry (no command, no wait), else only to copy them.
platform::Mutex g_lock;
PowerTimeoutLimits g_limits J82_GUARDED_BY(g_lock);

// Clamps to what a WORD holds: -5 becomes 0 and 70000 becomes 65535, where a plain cast would
// wrap.
WORD ToMinutes(int value) { return static_cast<WORD>(value < 0 ? 0 : (value > 0xFFFF ? 0xFFFF : value)); }

// A value that is missing or not exactly 4 bytes long counts as not read.
bool ReadDword(HKEY key, const WCHAR* name, DWORD& value)
{
    DWORD size = sizeof value;
    DWORD type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           size == sizeof value;
}

// The off and ERP rule: North American systems may switch the timer off.
bool LoadOffLikeLimits(MSXML6StoreBSTR& store, const WCHAR* path, WORD& minimum, WORD& maximum, WORD& dflt)
{
    // Without the path the three outputs stay as they were, and the caller leaves the flag unset.
    if (!store.SetContext(path)) return false;
    const bool northAmerican = IsNorthAmericanLocale();
    // Only the maximum comes from the document; the minimum and default follow the region, 0 and 0
    // or 15 and 240 minutes.
    minimum = northAmerican ? 0 : 15;
    dflt = northAmerican ? 0 : 240;
    maximum = ToMinutes(store.GetAttributeInt(u"Maximum", 4320));
    return true;
}

}  // namespace

BYTE LoadPowerTimeoutLimitsFor(const std::u16string& halModel)
{
    BSTR text = nullptr;
    if (!GetXMLfromResources(DriverModuleHandle(), &text, IDR_XML_SUPPORTED_SETTINGS)) return 0;
    MSXML6StoreBSTR store;
    const bool parsed = store.Initialize() && store.ParseXML(text);
    SysFreeString(text);
    // Up to here nothing shared has been touched, so a failed load leaves the earlier limits in
    // force.
    if (!parsed) return 0;

    // Taken after the parsing and held to the end, since the sleep range and its default are set
    // in several steps that a reader must not see apart.
    platform::MutexLock guard(g_lock);
    PowerTimeoutLimits& l = g_limits;
    BYTE flags = 0;
    if (LoadOffLikeLimits(store, u"//HardwareSettings/OffTimeout/Range/Value", l.offMinimum, l.offMaximum,
                          l.offDefault)) {
        flags |= kPowerOffLimitsLoaded;
    }
    if (LoadOffLikeLimits(store, u"//HardwareSettings/ERPTimeout/Range/Value", l.erpMinimum, l.erpMaximum,
                          l.erpDefault)) {
        flags |= kERPLimitsLoaded;
    }
    if (store.SetContext(u"//HardwareSettings/SleepTimeout/Range/Value")) {
        l.sleepMinimum = ToMinutes(store.GetAttributeInt(u"Minimum", 0));
        l.sleepMaximum = ToMinutes(store.GetAttributeInt(u"Maximum", 240));
        l.sleepDefault = ToMinutes(store.GetAttributeInt(u"Default", 15));
        flags |= kSleepLimitsLoaded;
    }

    // The registry may narrow the sleep range. Both values must be there: a
    // lone minimum of 0 would otherwise make the range [0, 0].
    HKEY key = nullptr;
    const std::u16string path = u"Software\\Lumexa\\" + halModel + u"\\SleepTime";
    // The sleep override is looked up in the 32-bit registry view, while IsPowerOffDisabled uses
    // the 64-bit one.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
        DWORD maximum = 0;
        DWORD minimum = 0;
        const bool haveMaximum = ReadDword(key, u"Max", maximum);
        const bool haveMinimum = ReadDword(key, u"Min", minimum);
        if (haveMaximum && haveMinimum && maximum >= minimum) {
            // The cap comes before the cast to int: 0xFFFFFFFF would otherwise turn into -1 and
            // end as 0 instead of 65535.
            l.sleepMinimum = ToMinutes(static_cast<int>(minimum > 0xFFFF ? 0xFFFF : minimum));
            l.sleepMaximum = ToMinutes(static_cast<int>(maximum > 0xFFFF ? 0xFFFF : maximum));
        }
        RegCloseKey(key);
    }
    // The override may have moved the range away from the default. With a default of 15, a range
    // of 20 to 60 gives 20, and a range of 5 to 10 gives 10.
    if (l.sleepDefault < l.sleepMinimum) l.sleepDefault = l.sleepMinimum;
    if (l.sleepDefault > l.sleepMaximum) l.sleepDefault = l.sleepMaximum;
    return flags;
}

PowerTimeoutLimits CurrentPowerTimeoutLimits()
{
    platform::MutexLock guard(g_lock);
    return g_limits;
}

void ResetPowerTimeoutLimits()
{
    platform::MutexLock guard(g_lock);
    g_limits = PowerTimeoutLimits{};
}

bool IsPowerOffDisabled()
{
    HKEY key = nullptr;
    // A key that cannot be opened counts as "not disabled".
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\lumexa", 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    const bool read = ReadDword(key, u"DisablePowerOff", value);
    RegCloseKey(key);
    return read && value != 0;
}
