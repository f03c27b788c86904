/*
 * Converts imprint text between UTF-16 and the thread's ANSI code page, and measures and cuts the
 * narrow form. Both directions use the same code page, so the text can be narrowed, cut to a
 * buffer and widened again for drawing.
 */
#include "driver/imprinter/imprint_ansi_text.h"

#include <vector>

#include "platform/gdi/code_page.h"

namespace {

constexpr int kWideBufferUnits = 1024;

}  // namespace

std::string ImprintNarrowText(const std::u16string& text)
{
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminating zero is counted or
    // written.
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::vector<char> converted(static_cast<std::size_t>(needed));
    const int written =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, converted.data(), needed, nullptr, nullptr);
    if (written <= 0) return std::string();
    // The text ends at its first zero byte, as a C string would.
    std::string narrow(converted.data(), static_cast<std::size_t>(written));
    return narrow.substr(0, narrow.find('\0'));
}

// Testing byte by byte is enough: up to the first lead byte, each byte is a whole character.
bool HoldsDoubleByteCharacters(std::string_view text)
{
    for (const char c : text) {
        if (IsDBCSLeadByte(static_cast<BYTE>(c))) return true;
    }
    return false;
}

std::string FitImprintText(std::string_view text, std::size_t bufferSize)
{
    if (bufferSize == 0) return std::string();
    const std::size_t room = bufferSize - 1;
    if (text.size() <= room) return std::string(text);
    std::size_t used = 0;
    while (used < room) {
        // The walk goes by characters because a trail byte can have a lead byte's value. With room
        // for 3 bytes, two double-byte characters are cut to the first 2 bytes.
        const std::size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[used])) ? 2 : 1;
        if (used + width > room) break;
        used += width;
    }
    return std::string(text.substr(0, used));
}

std::u16string ImprintUtf16Text(std::string_view text)
{
    if (text.empty()) return std::u16string();
    std::u16string wide(kWideBufferUnits, u'\0');
    // A text that needs more units than the buffer holds makes the conversion return 0, so the
    // result is empty, not cut.
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                          kWideBufferUnits);
    wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return wide;
}

std::size_t ImprintUtf16Length(std::string_view text) { return ImprintUtf16Text(text).size(); }
