/*
 * Answers the geographic id query from one process-wide atomic value. Each query reads it once, so
 * the length it checks and the digits it writes belong to the same id even if the setter runs
 * meanwhile.
 */
#include "platform/base/locale_info.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

namespace {
std::atomic<DWORD> g_geoId{244};
}

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int size)
{
    const DWORD geo = g_geoId.load();
    if ((type & ~LOCALE_RETURN_NUMBER) != LOCALE_IGEOID || geo == 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if ((type & LOCALE_RETURN_NUMBER) != 0) {
        // The number form is counted in WCHARs too: a 4-byte DWORD fills 2 units, with no
        // terminator.
        constexpr int kChars = static_cast<int>(sizeof(DWORD) / sizeof(WCHAR));
        if (size == 0) return kChars;
        if (data == nullptr || size < kChars) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(data, &geo, sizeof geo);
        return kChars;
    }
    const std::string digits = std::to_string(geo);
    // The terminator counts: 244 needs 4 units.
    const int needed = static_cast<int>(digits.size()) + 1;
    if (size == 0) return needed;
    if (data == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < digits.size(); ++i) data[i] = static_cast<WCHAR>(digits[i]);
    data[digits.size()] = 0;
    return needed;
}

namespace platform {
void SetSystemGeoId(DWORD geoId) { g_geoId.store(geoId); }
}  // namespace platform
