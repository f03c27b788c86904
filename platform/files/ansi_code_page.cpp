/*
 * Converts between Windows-1252 bytes and UTF-16, one unit for one unit. Outside 0x80 to 0x9F byte
 * and character have the same number; inside it both directions use kHigh.
 */
#include "platform/files/ansi_code_page.h"

namespace platform {

namespace {

// 0x80 to 0x9F of code page 1252; 0 marks the five unassigned bytes.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::u16string AnsiToWide(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // An unassigned byte keeps its number, so 0x81 becomes U+0081.
        if (b >= 0x80 && b <= 0x9F) out.push_back(kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
        else out.push_back(b);
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = '?';
        // The index gives the byte: U+20AC is found at 0 and becomes 0x80, U+0178 at 31 becomes
        // 0x9F. A surrogate pair becomes two question marks.
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == c && c != 0) mapped = static_cast<char>(0x80 + i);
        }
        out.push_back(mapped);
    }
    return out;
}

}  // namespace platform
