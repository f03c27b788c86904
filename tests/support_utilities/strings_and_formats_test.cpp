/*
 * Calls the string, formatting, module and file version helpers with fixed input and compares the
 * results. The module handle and the Windows kind outlive a test, so a test that changes one sets
 * it back.
 */
#include <gtest/gtest.h>

#include "support/utilities/utilities.h"
#include "tests/common/program_folder.h"

namespace {

TEST(StringHelpers, ContainReplaceAndUpperCase)
{
    const std::vector<std::u16string> names = {u"J82HQ_0001_3", u"PYRHAL"};
    EXPECT_TRUE(ContainsString(names, u"PYRHAL"));
    EXPECT_FALSE(ContainsString(names, u"pyrhal"));
    EXPECT_FALSE(ContainsString({}, u""));

    std::u16string text = u"a#b#c#";
    // The result is the number of characters replaced, so a second pass over the same text gives
    // 0.
    EXPECT_EQ(ReplaceChar(text, u'#', u'_'), 3);
    EXPECT_EQ(text, u"a_b_c_");
    EXPECT_EQ(ReplaceChar(text, u'#', u'_'), 0);

    // Only a to z change; the accented letter keeps its case.
    EXPECT_EQ(UpperCaseCopy(u"j82 scanner \u00E4z-Z"), u"J82 SCANNER \u00E4Z-Z");
}

TEST(FormatBuffer, TextThatDoesNotFitGivesMinusOneAndAnEmptyBuffer)
{
    WCHAR buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    // "J82HQ-1234" needs ten characters and a terminator, which is more than 8. The x filling
    // proves that the buffer is really emptied.
    EXPECT_EQ(FormatBuffer(buffer, 8, u"%s-%d", u"J82HQ", 1234), -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(FormatBuffer(buffer, 8, u"%d.%d", 1, 5), 3);
    EXPECT_EQ(std::u16string(buffer), u"1.5");
    EXPECT_EQ(FormatString(u"%08X", 0x1Fu), u"0000001F");
}

TEST(ModuleInfo, ModulePathAndWindowsKind)
{
    SetModuleInstance(nullptr);
    EXPECT_EQ(platform::HostPathOf(GetModulePath()), j82test::ProgramFolder() + "/support_utilities_tests");
    // No module is loaded at 0x10, so the path lookup fails and gives an empty text.
    SetModuleInstance(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x10)));
    EXPECT_EQ(GetModulePath(), u"");
    SetModuleInstance(nullptr);

    EXPECT_TRUE(Is64BitWindows());
    platform::SetWindowsIs64Bit(false);
    EXPECT_FALSE(Is64BitWindows());
    platform::SetWindowsIs64Bit(true);
}

TEST(FileVersionText, VersionStringOfTheFileOrPlaceholders)
{
    SetModuleInstance(nullptr);
    EXPECT_EQ(GetFileVersionText(GetModulePath()), u"3, 1, 4, 1");
    EXPECT_EQ(GetFileVersionText(u"support_utilities_tests.exe"), u"3, 1, 4, 1");  // found as a module name
    EXPECT_EQ(GetFileVersionText(u"C:\\Missing\\file.dll"), u"X, X, X, X");
    EXPECT_EQ(GetFileVersionText(platform::Widen(j82test::ProgramFolder() + "/j82-fake-service")), u"X, X, X, X");
}

}  // namespace
