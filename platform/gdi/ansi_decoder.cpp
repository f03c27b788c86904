/*
 * Decodes narrow text to UTF-16, code page 932 here and any other value through AnsiToWide. For
 * 932, single bytes are mapped directly and only double-byte characters go through iconv. A
 * sequence that cannot be decoded becomes one default character and clears complete, while
 * decoding carries on.
 */
#include "platform/gdi/ansi_decoder.h"

#include <iconv.h>

#include <array>

#include "platform/files/ansi_code_page.h"

namespace platform::gdi {
namespace {

constexpr char16_t k932Default = 0x30FB;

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
    // Resets the shared converter, so a failed pair leaves no state behind for the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Returns before anything is appended, so the caller can add exactly one default character.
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
        // Without a converter each byte, even ASCII, becomes a default character.
        result.text.assign(bytes.size(), k932Default);
        result.complete = bytes.empty();
        return result;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<BYTE>(bytes[i]);
        if (b < 0x80) {
            result.text.push_back(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            // 0xB1 becomes 0xFF61 + 0x10 = 0xFF71.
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
            // The trail byte is used up even when the pair had no character.
            ++i;
        } else {
            // A lead byte at the end or before a byte that cannot follow it.
            result.text.push_back(k932Default);
            // Only the lead byte is consumed; the byte after it is decoded on its own in the next
            // round.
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
    // This path reports complete whatever the bytes were.
    return DecodedAnsi{AnsiToWide(bytes), true};
}

}  // namespace platform::gdi
