#include "driver/common/wide_to_narrow.h"

#include <cstring>
#include <vector>

#include "platform/gdi/code_page.h"

std::string WideToNarrow(const std::u16string& text)
{
    if (text.empty()) return std::string();
    // Into a block of the text's length plus one bytes; the text ends at the
    // first zero byte.
    std::vector<char> buffer(text.size() + 1, 0);
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::vector<char> converted(needed > 0 ? static_cast<size_t>(needed) : 0);
    if (needed > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), converted.data(), needed, nullptr,
                            nullptr);
    }
    // Whole characters only: a double-byte character at the end of the block
    // is dropped rather than split.
    size_t used = 0;
    while (used < converted.size()) {
        const size_t width = IsDBCSLeadByte(static_cast<BYTE>(converted[used])) && used + 1 < converted.size() ? 2 : 1;
        if (used + width > text.size()) break;
        used += width;
    }
    std::memcpy(buffer.data(), converted.data(), used);
    return std::string(buffer.data());
}
