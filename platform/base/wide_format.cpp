/*
 * Formats UTF-16 text by walking a Windows-style printf format. FormatWideV parses each conversion
 * into a Spec, passes numbers to the host's snprintf through NarrowSpec and AppendNumber, and
 * builds characters, strings and pointers itself, with Pad adding the width. The C-style functions
 * at the end rest on it, either measuring the text or copying it into a caller's buffer through
 * FormatInto. ToLocale reduces a locale handle to a choice between the thread's current locale and
 * "C", and within FormatWideV that choice reaches only AppendNumber.
 */
#include "platform/base/wide_format.h"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/base/wide_string.h"

// The object behind a locale handle. Only its address matters here; the member is not read.
struct j82_locale {
    int unused;
};

namespace platform {

namespace {

// The one handle that _create_locale gives out. Being static, it needs no release and may be
// shared by any number of callers.
const j82_locale g_cLocaleHandle{0};

// Made on the first call and kept for the life of the process; initialization of a local static
// runs once even when threads race to it.
locale_t CLocaleObject()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Argument width of an integer conversion. Char and Short are still fetched as 32 bits, because
// variadic arguments are promoted to int, and are narrowed afterwards.
enum class SizeKind { Default, Char, Short, Long32, Long64 };

// One parsed conversion. Width and precision are -1 when absent, which differs from 0: "%f" prints
// six decimals, "%.0f" none. The two forced flags record an l or w against an h prefix and matter
// to character and string conversions.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    SizeKind size = SizeKind::Default;
    bool wideForced = false;
    bool narrowForced = false;
};

// Brings body up to the width with spaces, on the right with the '-' flag and otherwise on the
// left. A body already wider is kept whole. The '0' flag has no effect here; numbers do not pass
// through this function, as snprintf pads them.
void Pad(std::u16string& out, const std::u16string& body, const Spec& spec)
{
    const bool left = spec.flags.find('-') != std::string::npos;
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    if (!left && body.size() < width) out.append(width - body.size(), u' ');
    out += body;
    if (left && body.size() < width) out.append(width - body.size(), u' ');
}

// Rebuilds the conversion for the host's snprintf. Flag '-', width 8, precision 3, length "ll" and
// conversion 'd' give "%-8.3lld". Values that came from '*' are written out as digits, so the
// number is the only argument left to pass.
std::string NarrowSpec(const Spec& spec, const char* length, char conversion)
{
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) s += std::to_string(spec.width);
    if (spec.precision >= 0) s.append(".").append(std::to_string(spec.precision));
    s += length;
    s += conversion;
    return s;
}

// Formats one value and appends it. T must be the type that narrowSpec names, since snprintf
// cannot check it.
template <typename T>
void AppendNumber(std::u16string& out, const std::string& narrowSpec, T value, bool cLocale)
{
    locale_t previous = static_cast<locale_t>(nullptr);
    // uselocale changes the calling thread alone, so other threads keep their decimal point. The
    // previous locale has to be put back before returning.
    if (cLocale) previous = uselocale(CLocaleObject());
    char small[128];
    int n = std::snprintf(small, sizeof small, narrowSpec.c_str(), value);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // The small buffer was too short, as with "%.200f". The first call returned the full
        // length, so the second has exact room; the extra character is for the zero snprintf
        // writes and is cut off again.
        text.resize(static_cast<size_t>(n) + 1);
        std::snprintf(text.data(), text.size(), narrowSpec.c_str(), value);
        text.resize(static_cast<size_t>(n));
    }
    if (cLocale) uselocale(previous);
    // Widens byte by byte; through unsigned char, so a byte above 0x7F is not sign-extended into
    // 0xFFxx.
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
}

}  // namespace

// Switches the calling thread to the "C" locale and remembers what it had. The object must be
// destroyed on the same thread, and nested ones in reverse order, for the right locale to come
// back.
ScopedCLocale::ScopedCLocale() : m_previous(uselocale(CLocaleObject())) {}

ScopedCLocale::~ScopedCLocale() { uselocale(static_cast<locale_t>(m_previous)); }

// Formats into out, replacing its content. False, with out empty, for a null format or an unknown
// conversion. The argument types must match the format; they cannot be checked here.
bool FormatWideV(FormatLocale locale, const WCHAR* format, va_list args, std::u16string& out)
{
    out.clear();
    if (format == nullptr) return false;
    const bool cLocale = locale == FormatLocale::C;
    va_list ap;
    // Works on a copy, so the caller's list is not advanced and can serve a second pass, such as
    // measuring first and writing after.
    va_copy(ap, args);
    bool ok = true;
    for (const WCHAR* p = format; *p != 0 && ok; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeats are dropped. A leading 0 is taken here and not
        // as a digit of the width: "%08d" is flag '0' with width 8.
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            if (spec.flags.find(static_cast<char>(*p)) == std::string::npos)
                spec.flags.push_back(static_cast<char>(*p));
            ++p;
        }
        if (*p == u'*') {
            int w = va_arg(ap, int);
            // A negative width argument means left alignment: -6 acts like "%-6".
            if (w < 0) {
                if (spec.flags.find('-') == std::string::npos) spec.flags.push_back('-');
                w = -w;
            }
            spec.width = w;
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') {
                // The first digit replaces the -1 that stands for absent: "%12d" goes from -1 to 1
                // to 12.
                spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p - u'0');
                ++p;
            }
        }
        if (*p == u'.') {
            ++p;
            // A point with no digits after it means precision 0.
            spec.precision = 0;
            if (*p == u'*') {
                const int pr = va_arg(ap, int);
                // A negative precision argument counts as none given.
                spec.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') {
                    spec.precision = spec.precision * 10 + (*p - u'0');
                    ++p;
                }
            }
        }
        // Size prefixes.
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.size = SizeKind::Long64;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            spec.size = SizeKind::Long32;
            p += 3;
        } else if (*p == u'I' || *p == u'z' || *p == u'j' || *p == u't') {
            // A lone I, z, j or t is taken as 64 bits. I64 and I32 begin with the same letter and
            // so have to be tried before it, just as hh goes before h and ll before l.
            spec.size = SizeKind::Long64;
            ++p;
        } else if (p[0] == u'h' && p[1] == u'h') {
            spec.size = SizeKind::Char;
            spec.narrowForced = true;
            p += 2;
        } else if (*p == u'h') {
            spec.size = SizeKind::Short;
            spec.narrowForced = true;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            spec.size = SizeKind::Long64;
            p += 2;
        } else if (*p == u'l' || *p == u'w') {
            // A single l is 32 bits, as long is on Windows, whatever the host's long is. For
            // characters and strings it selects UTF-16.
            spec.size = SizeKind::Long32;
            spec.wideForced = true;
            ++p;
        } else if (*p == u'L') {
            // L is skipped without changing the Spec, so a floating-point argument after it is
            // still read as double.
            ++p;
        }
        const WCHAR conv = *p;
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X': {
            const bool isSigned = conv == u'd' || conv == u'i';
            const char c = static_cast<char>(conv);
            if (spec.size == SizeKind::Long64) {
                if (isSigned)
                    AppendNumber(out, NarrowSpec(spec, "ll", c), static_cast<long long>(va_arg(ap, long long)),
                                 cLocale);
                else
                    AppendNumber(out, NarrowSpec(spec, "ll", c),
                                 static_cast<unsigned long long>(va_arg(ap, unsigned long long)), cLocale);
            } else {
                const unsigned int raw = va_arg(ap, unsigned int);
                // Only the low 16 bits count: 40000 prints as -25536 with "%hd" and as 40000 with
                // "%hu".
                if (spec.size == SizeKind::Short) {
                    if (isSigned)
                        AppendNumber(out, NarrowSpec(spec, "", c), static_cast<int>(static_cast<short>(raw)), cLocale);
                    else
                        AppendNumber(out, NarrowSpec(spec, "", c),
                                     static_cast<unsigned>(static_cast<unsigned short>(raw)), cLocale);
                } else if (spec.size == SizeKind::Char) {
                    // Likewise for the low 8 bits: 300 prints as 44 with "%hhu".
                    if (isSigned)
                        AppendNumber(out, NarrowSpec(spec, "", c), static_cast<int>(static_cast<signed char>(raw)),
                                     cLocale);
                    else
                        AppendNumber(out, NarrowSpec(spec, "", c),
                                     static_cast<unsigned>(static_cast<unsigned char>(raw)), cLocale);
                } else {
                    if (isSigned) AppendNumber(out, NarrowSpec(spec, "", c), static_cast<int>(raw), cLocale);
                    else AppendNumber(out, NarrowSpec(spec, "", c), raw, cLocale);
                }
            }
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': AppendNumber(out, NarrowSpec(spec, "", static_cast<char>(conv)), va_arg(ap, double), cLocale); break;
        case u'p': {
            const void* ptr = va_arg(ap, void*);
            char buf[32];
            // Sixteen uppercase hexadecimal digits with leading zeros and no "0x"; built apart
            // from NarrowSpec, so flags and precision do not change the digits.
            std::snprintf(buf, sizeof buf, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ptr)));
            std::u16string body;
            for (const char* c = buf; *c; ++c) body.push_back(static_cast<unsigned char>(*c));
            Pad(out, body, spec);
            break;
        }
        case u'c':
        case u'C': {
            const unsigned int raw = va_arg(ap, unsigned int);
            // In a wide format, lowercase c takes a UTF-16 unit and uppercase C a byte; the h and
            // l prefixes override that. The string conversions below choose between s and S in the
            // same way.
            const bool narrow = spec.narrowForced || (conv == u'C' && !spec.wideForced);
            std::u16string body;
            if (narrow) body = Utf8ToUtf16(std::string(1, static_cast<char>(raw & 0xFF)));
            else body.push_back(static_cast<char16_t>(raw & 0xFFFF));
            Pad(out, body, spec);
            break;
        }
        case u's':
        case u'S':
        case u'Z': {
            const bool narrow = spec.narrowForced || (conv == u'S' && !spec.wideForced);
            std::u16string body;
            if (narrow) {
                const char* s = va_arg(ap, const char*);
                if (s == nullptr) {
                    body = u"(null)";
                } else if (spec.precision >= 0) {
                    // Here the precision counts bytes, and strnlen reads no further than that, so
                    // the string needs no terminating zero within them.
                    body = Utf8ToUtf16(std::string_view(s, strnlen(s, static_cast<size_t>(spec.precision))));
                } else {
                    body = Utf8ToUtf16(s);
                }
            } else {
                const WCHAR* s = va_arg(ap, const WCHAR*);
                if (s == nullptr) {
                    body = u"(null)";
                } else {
                    size_t n = 0;
                    while (s[n] != 0 && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
                    body.assign(s, n);
                }
            }
            // Matters for the null text too: "%.3s" with a null pointer gives "(nu".
            if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision))
                body.resize(static_cast<size_t>(spec.precision));
            Pad(out, body, spec);
            break;
        }
        // Also reached when the format ends right after a '%' or a prefix, since the conversion is
        // then the terminating zero.
        default: ok = false; break;
        }
        // Stops before the loop's ++p would step past the terminating zero.
        if (*p == 0) break;
    }
    va_end(ap);
    // Drops what was already formatted, so a failure leaves no partial text behind.
    if (!ok) out.clear();
    return ok;
}

// For callers that need no error report: a failure comes back as an empty string, the same as an
// empty result.
std::u16string FormatWide(FormatLocale locale, const WCHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string out;
    FormatWideV(locale, format, ap, out);
    va_end(ap);
    return out;
}

}  // namespace platform

namespace {

// Any handle but null means the "C" locale, as _create_locale has no other to give.
platform::FormatLocale ToLocale(_locale_t locale)
{
    return locale == nullptr ? platform::FormatLocale::Current : platform::FormatLocale::C;
}

// Shared by the four functions that write to a buffer. Returns the number of characters without
// the zero, or -1.
int FormatInto(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale, va_list args)
{
    if (buffer == nullptr || count == 0) return -1;
    std::u16string text;
    // The zero needs a place as well: five characters need a count of 6. Text that does not fit is
    // not cut; the buffer becomes an empty string.
    if (!platform::FormatWideV(ToLocale(locale), format, args, text) || text.size() + 1 > count) {
        buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

}  // namespace

int _vscwprintf(const WCHAR* format, va_list args) { return _vscwprintf_l(format, nullptr, args); }

// Length the formatted text would have, without the terminating zero, so a buffer for it needs one
// more; -1 when formatting fails. It formats the whole text to find out.
int _vscwprintf_l(const WCHAR* format, _locale_t locale, va_list args)
{
    std::u16string text;
    if (!platform::FormatWideV(ToLocale(locale), format, args, text)) return -1;
    return static_cast<int>(text.size());
}

int vswprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, va_list args)
{
    return FormatInto(buffer, count, format, nullptr, args);
}

int _vswprintf_s_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale, va_list args)
{
    return FormatInto(buffer, count, format, locale, args);
}

int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // A null locale makes numbers follow the calling thread's current locale.
    const int n = FormatInto(buffer, count, format, nullptr, ap);
    va_end(ap);
    return n;
}

int _swprintf_s_l(WCHAR* buffer, size_t count, const WCHAR* format, _locale_t locale, ...)
{
    va_list ap;
    va_start(ap, locale);
    const int n = FormatInto(buffer, count, format, locale, ap);
    va_end(ap);
    return n;
}

// The category is ignored and only the name "C" is known. Any other name gives null, which the
// formatting functions take as the current locale.
_locale_t _create_locale(int, const char* name)
{
    if (name != nullptr && std::strcmp(name, "C") == 0) return &platform::g_cLocaleHandle;
    return nullptr;
}

// Does nothing, because the only handle is a static object; null is fine too.
void _free_locale(_locale_t) {}
