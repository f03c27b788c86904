#include "platform/base/wide_string.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Writes the code point as one or two UTF-16 units at out; the position
// after them.
char16_t* PutUtf16(char16_t* out, char32_t cp)
{
    if (cp < 0x10000) {
        *out++ = static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return out;
}

// Writes the code point as one to four UTF-8 bytes at out; the position
// after them.
char* PutUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The documents the XML store converts are almost all ASCII: runs of it are
// taken eight bytes (four UTF-16 units) at a time, tested with one mask and
// widened or narrowed in a register.
constexpr std::uint64_t kUtf8NonAscii = 0x8080808080808080ull;
constexpr std::uint64_t kUtf16NonAscii = 0xFF80FF80FF80FF80ull;
// The converted text is gathered in chunks of this many units on the stack
// and appended to the result a chunk at a time.
constexpr size_t kChunkUnits = 256;

template <class Word>
Word Load(const void* at)
{
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

template <class Word>
void Store(void* at, Word word)
{
    std::memcpy(at, &word, sizeof word);
}

// Four bytes in the low half of a word spread to four 16-bit lanes.
std::uint64_t SpreadBytes(std::uint64_t four)
{
    four = (four | (four << 16)) & 0x0000FFFF0000FFFFull;
    return (four | (four << 8)) & 0x00FF00FF00FF00FFull;
}

// Four 16-bit lanes below 0x100 packed to four bytes.
std::uint32_t PackLanes(std::uint64_t lanes)
{
    lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(lanes | (lanes >> 16));
}

// Eight ASCII bytes at `from` as eight UTF-16 units at `to`.
void WidenAsciiWord(const unsigned char* from, char16_t* to)
{
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t word = Load<std::uint64_t>(from);
        Store(to, SpreadBytes(word & 0xFFFFFFFFu));
        Store(to + 4, SpreadBytes(word >> 32));
    } else {
        for (int k = 0; k < 8; ++k) to[k] = from[k];
    }
}

// Four ASCII units at `from` as four bytes at `to`.
void NarrowAsciiWord(const char16_t* from, char* to)
{
    if constexpr (std::endian::native == std::endian::little) {
        Store(to, PackLanes(Load<std::uint64_t>(from)));
    } else {
        for (int k = 0; k < 4; ++k) to[k] = static_cast<char>(from[k]);
    }
}

// Decodes the sequence that starts with the non-ASCII byte at `at`, before
// `end`: its code point (U+FFFD for an invalid one) and its length in bytes
// (1 when invalid, the lead byte alone being dropped).
char32_t DecodeUtf8Sequence(const unsigned char* at, const unsigned char* end, size_t& length)
{
    const unsigned char b0 = *at;
    char32_t cp = 0;
    size_t need = 0;
    length = 1;
    if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        need = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        need = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
        cp = b0 & 0x07;
        need = 3;
    } else {
        return 0xFFFD;
    }
    if (static_cast<size_t>(end - at) <= need) return 0xFFFD;
    for (size_t k = 1; k <= need; ++k) {
        const unsigned char b = at[k];
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    length = need + 1;
    const bool overlong = (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

char16_t FoldUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    char16_t chunk[kChunkUnits];
    char16_t* const chunkEnd = chunk + kChunkUnits;
    char16_t* put = chunk;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at != end) {
        if (chunkEnd - put < 8) {
            out.append(chunk, static_cast<size_t>(put - chunk));
            put = chunk;
        }
        size_t words = std::min(static_cast<size_t>(end - at) / 8, static_cast<size_t>(chunkEnd - put) / 8);
        for (; words != 0 && (Load<std::uint64_t>(at) & kUtf8NonAscii) == 0; --words) {
            WidenAsciiWord(at, put);
            at += 8;
            put += 8;
        }
        // The chunk filled up: it is appended first.
        if (at == end || chunkEnd - put < 2) continue;
        if (*at < 0x80) {
            *put++ = *at++;
            continue;
        }
        size_t length = 0;
        put = PutUtf16(put, DecodeUtf8Sequence(at, end, length));
        at += length;
    }
    out.append(chunk, static_cast<size_t>(put - chunk));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    char chunk[kChunkUnits];
    char* const chunkEnd = chunk + kChunkUnits;
    char* put = chunk;
    const char16_t* at = text.data();
    const char16_t* const end = at + text.size();
    while (at != end) {
        if (chunkEnd - put < 4) {
            out.append(chunk, static_cast<size_t>(put - chunk));
            put = chunk;
        }
        size_t words = std::min(static_cast<size_t>(end - at) / 4, static_cast<size_t>(chunkEnd - put) / 4);
        for (; words != 0 && (Load<std::uint64_t>(at) & kUtf16NonAscii) == 0; --words) {
            NarrowAsciiWord(at, put);
            at += 4;
            put += 4;
        }
        // The chunk filled up: it is appended first.
        if (at == end || chunkEnd - put < 4) continue;
        char32_t cp = *at++;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at != end && *at >= 0xDC00 && *at <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*at++ - 0xDC00);
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        put = PutUtf8(put, cp);
    }
    out.append(chunk, static_cast<size_t>(put - chunk));
    return out;
}

size_t WideLength(const WCHAR* text)
{
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldUnit(a[i]);
        const char16_t y = FoldUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out) c = FoldUnit(c);
    return out;
}

}  // namespace platform

size_t wcslen16(const WCHAR* s) { return platform::WideLength(s); }

int wcscmp16(const WCHAR* a, const WCHAR* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

int _wcsicmp16(const WCHAR* a, const WCHAR* b)
{
    return platform::CompareNoCase(std::u16string_view(a, platform::WideLength(a)),
                                   std::u16string_view(b, platform::WideLength(b)));
}
