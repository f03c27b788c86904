// The counter mirror: the scanner's usage counters from the driver's
// scanner-information document, copied into the registry under the
// scanner's serial number, each written only when it changed.
#include "driver/api/lld_control_codes.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/registry/registry.h"

namespace {

const WCHAR* const kCounterNames[] = {
    u"PadScanCount",         u"SeparationRollerScanCount", u"RollerScanCount", u"ADFCount",
    u"ClearRollerScanCount", u"ADFSimplexCount",           u"ADFDuplexCount",  u"ADFMultifeedCount",
    u"ADFJamCount",          u"FlatbedScanCount",
};

// A decimal number as _wtoi reads it: blanks, a sign, digits.
DWORD DecimalAt(const std::u16string& text, size_t at)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' || text[at] == u'\n')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    DWORD value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = value * 10 + static_cast<DWORD>(text[at] - u'0');
    return negative ? 0u - value : value;
}

// The first occurrence of the name anywhere in the text; the number starts
// one character after it (after the opening tag's ">").
DWORD CounterOf(const std::u16string& text, const WCHAR* name)
{
    const size_t found = text.find(name);
    if (found == std::u16string::npos) return 0;
    return DecimalAt(text, found + std::char_traits<char16_t>::length(name) + 1);
}

std::u16string SerialNumberOf(const std::u16string& text)
{
    static const std::u16string open = u"<SerialNumber><![CDATA[";
    static const std::u16string close = u"]]></SerialNumber>";
    const size_t start = text.find(open);
    if (start == std::u16string::npos) return {};
    const size_t end = text.find(close, start + open.size());
    if (end == std::u16string::npos) return {};
    std::u16string serial = text.substr(start + open.size(), end - start - open.size());
    // The serial number names one key: a backslash would make it a path.
    std::erase(serial, u'\\');
    return serial;
}

}  // namespace

int CPYRHALScannerBase::UpdateCountersInRegistry(void* pvDevHandle)
{
    if (!m_bMirrorCounters) return 1;
    BSTR info = nullptr;
    BSTR error = nullptr;
    const bool ok = CallLLD(pvDevHandle, PYRLLD_CC_INFO, u"", &info, nullptr, 0, nullptr, nullptr, &error);
    SysFreeString(error);
    const std::u16string text = ok && info != nullptr ? std::u16string(info) : std::u16string();
    SysFreeString(info);

    std::u16string path = u"Software\\Lumexa\\J82\\Info";
    const std::u16string serial = SerialNumberOf(text);
    if (!serial.empty()) path += u"\\" + serial;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    for (const WCHAR* name : kCounterNames) {
        const DWORD counter = CounterOf(text, name);
        DWORD present = 0xFFFFFFFFu;
        DWORD size = sizeof present;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&present), &size) != ERROR_SUCCESS ||
            size != sizeof present)
            present = 0xFFFFFFFFu;
        if (present != counter)
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&counter), sizeof counter);
    }
    RegCloseKey(key);
    return 1;
}
