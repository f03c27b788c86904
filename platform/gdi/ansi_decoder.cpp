#include "platform/gdi/ansi_decoder.h"

#include <iconv.h>

#include <array>

namespace platform::gdi {
namespace {

// Code page 1252 differs from Latin-1 only in 0x80 to 0x9F; the five bytes
// without a character there map to the C1 control of the same value.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t k932Default = 0x30FB;

std::u16string Decode1252(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<BYTE>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

bool Is932Trail(BYTE b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// One double-byte character through iconv; false when it has no character.
bool Convert932Pair(iconv_t converter, BYTE lead, BYTE trail, std::u16string& out)
{
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char utf16[8] = {};
    char* inPtr = in;
    size_t inLeft = sizeof(in);
    char* outPtr = reinterpret_cast<char*>(utf16);
    size_t outLeft = sizeof(utf16);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    const size_t produced = sizeof(utf16) - outLeft;
    for (size_t i = 0; i + 1 < produced; i += 2) {
        out.push_back(static_cast<char16_t>(utf16[i] | (utf16[i + 1] << 8)));
    }
    return produced >= 2;
}

DecodedAnsi Decode932(std::string_view bytes)
{
    DecodedAnsi result;
    iconv_t converter = iconv_open("UTF-16LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        result.text.assign(bytes.size(), k932Default);
        result.complete = bytes.empty();
        return result;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<BYTE>(bytes[i]);
        if (b < 0x80) {
            result.text.push_back(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            result.text.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));  // half-width katakana
        } else if (b == 0x80) {
            result.text.push_back(0x0080);
        } else if (b == 0xA0) {
            result.text.push_back(0xF8F0);
        } else if (b >= 0xFD) {
            result.text.push_back(static_cast<char16_t>(0xF8F1 + (b - 0xFD)));
        } else if (i + 1 < bytes.size() && Is932Trail(static_cast<BYTE>(bytes[i + 1]))) {
            if (!Convert932Pair(converter, b, static_cast<BYTE>(bytes[i + 1]), result.text)) {
                result.text.push_back(k932Default);
                result.complete = false;
            }
            ++i;
        } else {
            // A lead byte at the end or before a byte that cannot follow it.
            result.text.push_back(k932Default);
            result.complete = false;
        }
    }
    iconv_close(converter);
    return result;
}

}  // namespace

bool IsLeadByteOf(UINT codePage, BYTE value)
{
    return codePage == 932 && ((value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC));
}

DecodedAnsi DecodeAnsi(std::string_view bytes, UINT codePage)
{
    if (codePage == 932) return Decode932(bytes);
    return DecodedAnsi{Decode1252(bytes), true};
}

}  // namespace platform::gdi
