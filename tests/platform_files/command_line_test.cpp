/*
 * Checks that command lines split into arguments by the Windows quoting rules and that quoting
 * undoes the split. A table of lines goes through platform::SplitCommandLine alone. A round trip
 * then joins the results of platform::QuoteArgument and splits them again. The last test takes the
 * same kind of result from CommandLineToArgvW, whose array the caller frees.
 */
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/windows.h"

namespace {

struct SplitCase {
    const char16_t* line;
    std::vector<std::u16string> arguments;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << platform::Narrow(c.line); }

class CommandLineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitting, FollowsTheWindowsRules)
{
    EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().arguments);
}

// In the third row the line holds three backslashes before a quote: two make one backslash and the
// third makes the quote literal. Four, in the fourth row, make two, and the quote then opens a
// quoted part that keeps the space. In the fifth row the doubled quote inside quotes gives one
// quote and the quoting goes on to the line's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplitting,
    testing::Values(SplitCase{u"prog \"abc\" d e", {u"prog", u"abc", u"d", u"e"}},
                    SplitCase{u"prog a\\\\b d\"e f\"g h", {u"prog", u"a\\\\b", u"de fg", u"h"}},
                    SplitCase{u"prog a\\\\\\\"b c d", {u"prog", u"a\\\"b", u"c", u"d"}},
                    SplitCase{u"prog a\\\\\\\\\"b c\" d e", {u"prog", u"a\\\\b c", u"d", u"e"}},
                    SplitCase{u"prog a\"b\"\" c d", {u"prog", u"ab\" c d"}},
                    SplitCase{u"prog \t  x\t\"\"  ", {u"prog", u"x", u""}},
                    // The program name takes no escapes: it ends at the next quote.
                    SplitCase{u"\"C:\\Program Files\\x\\\"y z", {u"C:\\Program Files\\x\\", u"y", u"z"}},
                    SplitCase{u"C:\\tools\\run.exe /Service", {u"C:\\tools\\run.exe", u"/Service"}},
                    SplitCase{u"\"a b\"c", {u"a b", u"c"}}));

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    const std::vector<std::u16string> arguments = {u"plain",      u"two words",       u"",       u"quote\"inside",
                                                   u"trailing\\", u"C:\\path with\\", u"\\\\\"x"};
    std::u16string line = u"prog";
    // Joined by append: a literal + temporary string draws a false
    // -Wstringop-overflow from g++ 12 at -O2 and above.
    for (const auto& a : arguments) line.append(u" ").append(platform::QuoteArgument(a));
    // The program name goes first because the first word is split by its own rule, without
    // escapes.
    std::vector<std::u16string> expected = {u"prog"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(platform::SplitCommandLine(line), expected);
}

TEST(CommandLine, ArgvBlockIsOneLocalAllocation)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(u"J82HQ_0001_3.exe -RegServer \"a b\"", &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(argv[0]), u"J82HQ_0001_3.exe");
    EXPECT_EQ(std::u16string(argv[1]), u"-RegServer");
    EXPECT_EQ(std::u16string(argv[2]), u"a b");
    // A null pointer follows the last argument and isn't counted.
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_EQ(LocalFree(argv), nullptr);

    // An empty line gives the running program's own path, not an empty list.
    argv = CommandLineToArgvW(u"", &count);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_NE(std::u16string(argv[0]).find(u"platform_files_tests"), std::u16string::npos);
    LocalFree(argv);
}

}  // namespace
