// Paths of nodes and the XPath literals of document values.
#include "driver/settings/current_node_path.h"
#include "driver/settings/xpath_literal.h"
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

// Checks that XPathLiteral quotes document values correctly and that GetCurrentNodePath builds
// paths which lead back to the same node. The paths contain attribute values, so a value with
// quotes or XPath syntax must stay plain text inside them. The path tests therefore put such
// values into a small document, build the path and select with it again.
TEST(XPathLiteral, QuotesAValueSoThatItSelectsItself)
{
    // XPath 1.0 has no escape inside a literal. A value with double quotes goes into single
    // quotes, and one with both kinds has to be joined by concat from pieces quoted in different
    // ways.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"ADF", u"\"ADF\""},
        {u"", u"\"\""},
        {u"it's", u"\"it's\""},
        {u"a\"b", u"'a\"b'"},
        {u"it's \"x\"", u"concat(\"it's \", '\"', \"x\", '\"')"},
        {u"\"'", u"concat('\"', \"'\")"},
    };
    for (const auto& [value, literal] : cases) EXPECT_EQ(XPathLiteral(value), literal);
}

TEST(CurrentNodePath, SelectsExactlyTheNodeWhateverItsValues)
{
    // The last three values would, if pasted in unquoted, end the test early and select other
    // items or all of them.
    const std::u16string values[] = {
        u"Front1",           u"a\"b", u"it's", u"it's \"x\"", u"\"] | //*[@ID=\"Other", u"'] | //*[@ID='Other",
        u"x\" or \"1\"=\"1",
    };
    for (const std::u16string& value : values) {
        SCOPED_TRACE(std::string(value.begin(), value.end()));
        MSXML6StoreBSTR store;
        // The two neighbours give a path that matches too much something to hit, which raises the
        // count above 1.
        ASSERT_TRUE(store.ParseXML(u"<Scanner><List><Item ID=\"Other\"/><Item/><Item ID=\"Other\"/></List></Scanner>"));
        ASSERT_TRUE(store.SetContext(u"/Scanner/List/Item[2]"));
        ASSERT_TRUE(store.SetAttribute(u"ID", value.c_str()));
        // AddElement moves the position to the new element, so the next attribute lands on
        // Brightness and not on the Item.
        ASSERT_TRUE(store.AddElement(u"Brightness"));
        ASSERT_TRUE(store.SetAttribute(u"DependsOnValue", value.c_str()));

        const std::u16string path = GetCurrentNodePath(store);
        // rfind with position 0 only looks at the start, so this is a prefix test.
        EXPECT_EQ(path.rfind(u"/Scanner/List/Item[@ID=", 0), 0u);
        EXPECT_EQ(CountMatches(store, path.c_str()), 1);
        ASSERT_TRUE(store.SetContext(path.c_str()));
        std::u16string name, dependsOn;
        ASSERT_TRUE(ReadNodeName(store, name));
        ASSERT_TRUE(ReadAttribute(store, u"DependsOnValue", dependsOn));
        EXPECT_EQ(name, u"Brightness");
        EXPECT_EQ(dependsOn, value);
    }
}

TEST(CurrentNodePath, ReadsLevelsWithoutTestsAndKeepsThePosition)
{
    MSXML6StoreBSTR store;
    ASSERT_TRUE(store.ParseXML(u"<A><B ID=\"1\" DependsOnValue=\"Main\"><C>text</C></B></A>"));
    ASSERT_TRUE(store.SetContext(u"//C"));
    // A level gets a test only for an attribute it has: A and C appear by name alone.
    EXPECT_EQ(GetCurrentNodePath(store), u"/A/B[@ID=\"1\"][@DependsOnValue=\"Main\"]/C");
    std::u16string text;
    // Reading "." gives the text of C, so building the path did not leave the store on an
    // ancestor.
    ASSERT_TRUE(ReadString(store, u".", text));
    EXPECT_EQ(text, u"text");
    ASSERT_TRUE(store.SetContext(u"/A"));
    EXPECT_EQ(GetCurrentNodePath(store), u"/A");
}

}  // namespace
}  // namespace settingstest
