/*
 * Checks the Windows flavour of wide printf on 16-bit text: conversions, counting, the bounded
 * form and the decimal sign. The tests go through a variadic helper into platform::FormatWideV, or
 * call _vscwprintf, swprintf_s and platform::FormatWide directly. The locale test changes the
 * process's locale and must put it back.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/windows.h"

namespace {

// Formats in the C locale and turns a refusal into the text <invalid>, so that good and bad
// formats fit in one table. The compiler does not check the arguments against the format, so
// callers cast them to the exact width that the conversion reads.
std::u16string Fmt(const WCHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string out;
    const bool ok = platform::FormatWideV(platform::FormatLocale::C, format, ap, out);
    va_end(ap);
    return ok ? out : u"<invalid>";
}

TEST(WideFormat, WindowsConversionsTable)
{
    const WCHAR wide[] = u"wide";
    const char narrow[] = "narrow";
    // In these wide formats %s and %ls take wide text and %S and %hs take narrow UTF-8. The h
    // sizes cut the argument before printing: 0x18000 as %hd keeps 0x8000, which is -32768, and
    // 0x1FF as %hhu keeps 255.
    struct Row {
        std::u16string got;
        std::u16string want;
    } rows[] = {
        {Fmt(u"%s|%S", wide, narrow), u"wide|narrow"},
        {Fmt(u"%hs|%ls|%ws", narrow, wide, wide), u"narrow|wide|wide"},
        {Fmt(u"%c%C%hc%lc", static_cast<int>(u'w'), static_cast<int>('n'), static_cast<int>('h'),
             static_cast<int>(u'l')),
         u"wnhl"},
        {Fmt(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
        {Fmt(u"%S", static_cast<const char*>(nullptr)), u"(null)"},
        {Fmt(u"%d %i %u", -5, 7, 4000000000u), u"-5 7 4000000000"},
        {Fmt(u"%ld %lu", static_cast<LONG>(-2), static_cast<ULONG>(3)), u"-2 3"},
        {Fmt(u"%I64d %I64u %I64X", -9000000000LL, 18000000000ULL, 0x1234567890ABCDEFULL),
         u"-9000000000 18000000000 1234567890ABCDEF"},
        {Fmt(u"%lld %Iu %zu", 5LL, static_cast<size_t>(6), static_cast<size_t>(7)), u"5 6 7"},
        {Fmt(u"%I32d", -3), u"-3"},
        {Fmt(u"0x%X 0x%08X 0x%x", 0xABCDu, 0x1Fu, 0xFFu), u"0xABCD 0x0000001F 0xff"},
        {Fmt(u"%hd %hu %hhu", 0x18000, 0x18001, 0x1FF), u"-32768 32769 255"},
        {Fmt(u"%5d|%-5d|%05d|%+d", 42, 42, 42, 42), u"   42|42   |00042|+42"},
        {Fmt(u"%*d|%-*d|%.*s", 4, 1, 3, 2, 2, wide), u"   1|2  |wi"},
        {Fmt(u"%6s|%-6s|%.3S", wide, wide, narrow), u"  wide|wide  |nar"},
        {Fmt(u"%.2f %e %g", 3.14159, 1500.0, 0.5), u"3.14 1.500000e+03 0.5"},
        {Fmt(u"%p", reinterpret_cast<void*>(0x1234)), u"0000000000001234"},
        {Fmt(u"100%%"), u"100%"},
        {Fmt(u"%04d-%02d-%02d %02d.%02d.%02d", 2021, 5, 25, 9, 4, 7), u"2021-05-25 09.04.07"},
        {Fmt(u"%n"), u"<invalid>"},
        {Fmt(u"%y"), u"<invalid>"},
        {Fmt(u"abc%"), u"<invalid>"},
        {Fmt(u"%S",
             "gr\xC3\xBC\xC3\x9F"
             "e"),
         u"grüße"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(WideFormat, CountsFirstAndSecureFormRefusesOverflow)
{
    auto count = [](const WCHAR* f, ...) {
        va_list ap;
        va_start(ap, f);
        const int n = _vscwprintf(f, ap);
        va_end(ap);
        return n;
    };
    // The count leaves out the terminator: "ab-0007" is 7 units. A format that is refused counts
    // as -1.
    EXPECT_EQ(count(u"%s-%04d", u"ab", 7), 7);
    EXPECT_EQ(count(u"%n"), -1);

    WCHAR buf[8];
    // Seven characters and the zero fill the eight units exactly. One more is refused with -1 and
    // leaves an empty string, not a cut one.
    EXPECT_EQ(swprintf_s(buf, 8, u"%s", u"1234567"), 7);
    EXPECT_EQ(std::u16string(buf), u"1234567");
    EXPECT_EQ(swprintf_s(buf, 8, u"%s", u"12345678"), -1);
    EXPECT_EQ(buf[0], 0);
}

TEST(WideFormat, CLocaleIgnoresTheProcessLocaleForDecimals)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    // Either locale will do, since both write a decimal comma. A failed setlocale changes nothing,
    // so the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(platform::FormatWide(platform::FormatLocale::C, u"%.1f", 2.5), u"2.5");
    EXPECT_EQ(platform::FormatWide(platform::FormatLocale::Current, u"%.1f", 2.5), u"2,5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
