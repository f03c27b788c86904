/*
 * Converts GUIDs to and from two outside forms: the 38-character braced text and a 16-byte
 * little-endian layout. Text is checked for length and punctuation first, then read field by field
 * through ReadHex, and the result reaches the caller only when all of it parsed. Writing text goes
 * the other way through WriteHex, at the same character positions, so the two directions must be
 * changed together. The byte functions use shifts instead of copying the struct, which keeps their
 * output the same on any host byte order. Nothing here keeps state between calls.
 */
#include "platform/com/guid.h"

#include "platform/base/win_errors.h"

namespace {

// Gives 0 to 15, or -1 for any other character; u'b' is 1 past u'a', so it gives 11.
int HexDigit(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[at]; false on any other character.
bool ReadHex(LPCOLESTR text, int at, int digits, DWORD& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[at + i]);
        if (d < 0) return false;
        // Each digit moves the earlier ones up four bits: "1F" goes 0, 1, 0x1F. Eight digits fill
        // a DWORD exactly, so no caller may ask for more.
        value = (value << 4) | static_cast<DWORD>(d);
    }
    return true;
}

// Fills guid as it goes, so a false answer can leave it partly written; the callers therefore
// parse into a local.
bool ParseGuidText(LPCOLESTR text, GUID& guid)
{
    // Positions of the punctuation; every other position is a digit. The
    // text must end right after the closing brace.
    for (int i = 0; i < kGuidTextLength; ++i) {
        // Stops at the first zero, so shorter text is not read past its end, and index 38 is
        // looked at only once 0 to 37 are known to be filled.
        if (text[i] == 0) return false;
    }
    if (text[kGuidTextLength] != 0) return false;
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-' ||
        text[37] != u'}') {
        return false;
    }
    DWORD v = 0;
    if (!ReadHex(text, 1, 8, v)) return false;
    guid.Data1 = v;
    if (!ReadHex(text, 10, 4, v)) return false;
    guid.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text, 15, 4, v)) return false;
    guid.Data3 = static_cast<WORD>(v);
    // Two bytes stand before the dash at 24 and six after it, hence the step from 22 to 25.
    const int bytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePositions[i], 2, v)) return false;
        guid.Data4[i] = static_cast<BYTE>(v);
    }
    return true;
}

// Fills from the last digit backwards, padding with zeros: 0x1F in four digits becomes "001F". It
// adds no terminator.
void WriteHex(LPOLESTR out, int at, int digits, DWORD value)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) {
        out[at + i] = kDigits[value & 0xF];
        value >>= 4;
    }
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (clsid == nullptr) return E_INVALIDARG;
    if (text == nullptr) {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    GUID parsed{};
    // The caller's clsid keeps its old value when the text is refused.
    if (!ParseGuidText(text, parsed)) return CO_E_CLASSSTRING;
    *clsid = parsed;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (iid == nullptr) return E_INVALIDARG;
    if (text == nullptr) {
        *iid = IID_NULL;
        return S_OK;
    }
    GUID parsed{};
    // Differs from CLSIDFromString only in the error for bad text; iid is likewise left alone.
    if (!ParseGuidText(text, parsed)) return E_INVALIDARG;
    *iid = parsed;
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    // A buffer of fewer than 39 characters is refused before anything is written.
    if (buffer == nullptr || size < kGuidTextLength + 1) return 0;
    buffer[0] = u'{';
    WriteHex(buffer, 1, 8, guid.Data1);
    buffer[9] = u'-';
    WriteHex(buffer, 10, 4, guid.Data2);
    buffer[14] = u'-';
    WriteHex(buffer, 15, 4, guid.Data3);
    buffer[19] = u'-';
    WriteHex(buffer, 20, 2, guid.Data4[0]);
    WriteHex(buffer, 22, 2, guid.Data4[1]);
    buffer[24] = u'-';
    // Data4[2] lands at 25 and Data4[7] at 35, just before the closing brace at 37.
    for (int i = 2; i < 8; ++i) WriteHex(buffer, 25 + 2 * (i - 2), 2, guid.Data4[i]);
    buffer[37] = u'}';
    buffer[38] = 0;
    return kGuidTextLength + 1;
}

namespace platform {

// Needs room for 16 bytes at out. A Data1 of 0x00000146 is written as 46 01 00 00, while Data4
// keeps its order.
void WriteGuidBytes(REFGUID guid, BYTE* out)
{
    out[0] = static_cast<BYTE>(guid.Data1 & 0xFF);
    out[1] = static_cast<BYTE>((guid.Data1 >> 8) & 0xFF);
    out[2] = static_cast<BYTE>((guid.Data1 >> 16) & 0xFF);
    out[3] = static_cast<BYTE>((guid.Data1 >> 24) & 0xFF);
    out[4] = static_cast<BYTE>(guid.Data2 & 0xFF);
    out[5] = static_cast<BYTE>((guid.Data2 >> 8) & 0xFF);
    out[6] = static_cast<BYTE>(guid.Data3 & 0xFF);
    out[7] = static_cast<BYTE>((guid.Data3 >> 8) & 0xFF);
    for (int i = 0; i < 8; ++i) out[8 + i] = guid.Data4[i];
}

// Exact inverse of WriteGuidBytes; reads 16 bytes, so 34 12 at offset 4 becomes a Data2 of 0x1234.
GUID ReadGuidBytes(const BYTE* bytes)
{
    GUID guid{};
    guid.Data1 = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                 (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    guid.Data2 = static_cast<WORD>(bytes[4] | (bytes[5] << 8));
    guid.Data3 = static_cast<WORD>(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace platform
