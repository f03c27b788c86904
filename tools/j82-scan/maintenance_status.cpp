/*
 * Reads a calibration status document into MaintenanceStatus: the root's Code attribute decides
 * whether it counts as a status, while the texts and the progress may be absent and then read as
 * empty and -1.
 */
#include "tools/j82-scan/maintenance_status.h"

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

bool ParseMaintenanceStatus(const std::u16string& document, MaintenanceStatus& status)
{
    MSXML6StoreSTL store;
    if (document.empty() || !store.ParseXML(document.c_str()) || !store.SetContext(u"/PYRMaintenanceStatus")) {
        return false;
    }
    std::u16string code;
    // Nine digits are at most 999999999, which a 32-bit unsigned holds, so the sum below cannot
    // wrap.
    if (!store.GetAttribute(u"Code", code) || code.empty() || code.size() > 9) return false;
    unsigned state = 0;
    for (const char16_t c : code) {
        if (c < u'0' || c > u'9') return false;
        state = state * 10 + static_cast<unsigned>(c - u'0');
    }
    status.state = state;
    auto text = [&](const char16_t* path) {
        std::u16string value;
        if (!store.SetContext(path) || !store.GetText(value)) return std::string();
        return platform::Utf16ToUtf8(value);
    };
    status.status = text(u"/PYRMaintenanceStatus/Status");
    status.errorCode = text(u"/PYRMaintenanceStatus/ErrorCode");
    status.errorDescription = text(u"/PYRMaintenanceStatus/ErrorDescription");
    const std::string progress = text(u"/PYRMaintenanceStatus/Progress");
    status.progress = -1;
    // Up to three digits keep stoi from throwing: "45" gives 45, while "45%" or an empty text
    // leaves -1.
    if (!progress.empty() && progress.size() <= 3 && progress.find_first_not_of("0123456789") == std::string::npos) {
        status.progress = std::stoi(progress);
    }
    return true;
}

}  // namespace j82scan
