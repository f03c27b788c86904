/*
 * Turns GUIDs into the braced 38-character text of registry key names and back. Writing goes field
 * by field, and the lower-case form is made from the upper-case one. Reading checks length and
 * punctuation first, then reads each run of digits at a fixed offset.
 */
#include "platform/devices/guid_text.h"

namespace platform::devices {

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEF";

// Leading zeros are kept: 0x2F with 4 digits is shifted by 12, 8, 4 and 0 and gives 002F.
void AppendHex(std::u16string& text, unsigned long long value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
}

int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The number in text[at, at + digits), or nullopt when a character is no digit.
std::optional<unsigned long long> ReadHex(std::u16string_view text, size_t at, int digits)
{
    // There is no bounds check here; the caller must ensure that at + digits does not pass the end
    // of the text.
    unsigned long long value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = DigitValue(text[at + static_cast<size_t>(i)]);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    return value;
}

}  // namespace

std::u16string GuidText(const GUID& guid)
{
    std::u16string text = u"{";
    AppendHex(text, guid.Data1, 8);
    text += u'-';
    AppendHex(text, guid.Data2, 4);
    text += u'-';
    AppendHex(text, guid.Data3, 4);
    text += u'-';
    for (int i = 0; i < 8; ++i) {
        // The dash falls after the second byte, so Data4 is written as 2 bytes and then 6.
        if (i == 2) text += u'-';
        AppendHex(text, guid.Data4[i], 2);
    }
    text += u'}';
    return text;
}

std::u16string LowerGuidText(const GUID& guid)
{
    std::u16string text = GuidText(guid);
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// The size test must stay first: it guards the fixed indexes after it and keeps the ReadHex ranges
// inside the text.
std::optional<GUID> ParseGuidText(std::u16string_view text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-') {
        return std::nullopt;
    }
    GUID guid{};
    const auto d1 = ReadHex(text, 1, 8);
    const auto d2 = ReadHex(text, 10, 4);
    const auto d3 = ReadHex(text, 15, 4);
    if (!d1 || !d2 || !d3) return std::nullopt;
    guid.Data1 = static_cast<DWORD>(*d1);
    guid.Data2 = static_cast<WORD>(*d2);
    guid.Data3 = static_cast<WORD>(*d3);
    // Offsets of the Data4 digit pairs; the step from 22 to 25 skips the dash at 24.
    static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        const auto b = ReadHex(text, kByteAt[i], 2);
        if (!b) return std::nullopt;
        guid.Data4[i] = static_cast<BYTE>(*b);
    }
    return guid;
}

}  // namespace platform::devices
