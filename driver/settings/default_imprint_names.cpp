/*
 * Puts the system's name lookup and the ANSI code-page conversions behind the ImprintNameSource
 * interface, through one object that callers share by reference.
 */
#include "driver/settings/default_imprint_names.h"

#include <vector>

#include "driver/common/console_user_name.h"
#include "driver/common/wide_to_narrow.h"
#include "platform/gdi/code_page.h"
#include "platform/services/account_names.h"

namespace {

class PlatformImprintNames final : public ImprintNameSource {
public:
    std::u16string ConsoleUserName() override { return GetConsoleUserName(); }
    bool ComputerName(std::u16string& name) override
    {
        WCHAR buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(buffer, &size)) return false;
        // On success size holds the length without the terminating zero, so the name ends exactly
        // there.
        name.assign(buffer, size);
        return true;
    }
    // The leading :: reaches the free function; without it the name would find this member, which
    // would call itself.
    std::string WideToNarrow(std::u16string_view text) override { return ::WideToNarrow(std::u16string(text)); }
    std::u16string NarrowToWide(std::string_view text) override
    {
        // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered first.
        if (text.empty()) return std::u16string();
        const int length = static_cast<int>(text.size());
        const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
        if (needed <= 0) return std::u16string();
        std::vector<WCHAR> wide(static_cast<std::size_t>(needed));
        const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
        return std::u16string(wide.data(), written > 0 ? static_cast<std::size_t>(written) : 0);
    }
};

}  // namespace

ImprintNameSource& DefaultImprintNames()
{
    // Built at the first call and owned here; callers must not delete it.
    static PlatformImprintNames names;
    return names;
}
