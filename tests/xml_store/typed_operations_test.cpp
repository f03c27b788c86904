// The typed operations, run over both concrete stores.
#include <climits>
#include <filesystem>
#include <fstream>

#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// Each test gets a newly constructed store with no document. The base class depends on the type
// parameter, so the tests have to reach the member through this->.
template <class Store>
class TypedOperations : public ::testing::Test {
protected:
    Store store;
};

TYPED_TEST_SUITE(TypedOperations, StoreTypes);

TYPED_TEST(TypedOperations, ParsedTextComesBackAsDocumentAndContextXml)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<Settings><Item ID=\"ADF\"><Value>3</Value></Item><Item ID=\"FB\"/></Settings>"));
    EXPECT_EQ(XmlOf(s), u"<Settings><Item ID=\"ADF\"><Value>3</Value></Item><Item ID=\"FB\"/></Settings>");
    ASSERT_TRUE(s.SetContext(u"/Settings/Item[@ID='FB']"));
    EXPECT_EQ(ContextXmlOf(s), u"<Item ID=\"FB\"/>");
    EXPECT_EQ(CurrentName(s), u"Item");
}

TYPED_TEST(TypedOperations, MalformedTextFailsLeavesAnEmptyDocumentAndOutStringsAlone)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<a><b>1</b></a>"));
    ASSERT_TRUE(s.SetContext(u"/a"));
    EXPECT_FALSE(s.ParseXML(u"<a><b></a>"));

    Out<TypeParam> kept(u"before");
    EXPECT_FALSE(s.GetXML(*kept));
    EXPECT_FALSE(s.GetText(*kept));
    EXPECT_FALSE(s.GetString(u"b", *kept));
    EXPECT_EQ(kept.Text(), u"before");
    // The same path matched before the failed parse, so the old document is gone and not merely
    // out of context.
    EXPECT_FALSE(s.SetContext(u"/a"));
    // The document is there, only empty: a first element can be added.
    EXPECT_TRUE(s.AddElement(u"Fresh"));
    EXPECT_EQ(XmlOf(s), u"<Fresh/>");
}

TYPED_TEST(TypedOperations, SetStringAddsAChildThenOverwritesItWithoutMoving)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<Root><Name>x</Name></Root>"));
    ASSERT_TRUE(s.SetContext(u"/Root"));
    // No Speed child exists yet, so this call appends one; the second call finds it and overwrites
    // its text instead of adding another.
    EXPECT_TRUE(s.SetString(u"Speed", u"fast"));
    EXPECT_EQ(XmlOf(s), u"<Root><Name>x</Name><Speed>fast</Speed></Root>");
    EXPECT_TRUE(s.SetString(u"Speed", u"slow"));
    EXPECT_TRUE(s.SetInt(u"Count", -12));
    EXPECT_EQ(XmlOf(s), u"<Root><Name>x</Name><Speed>slow</Speed><Count>-12</Count></Root>");
    // Neither context nor current moved.
    EXPECT_EQ(CurrentName(s), u"Root");
    EXPECT_EQ(ContextXmlOf(s).substr(0, 6), u"<Root>");
}

TYPED_TEST(TypedOperations, SetStringWithTheContextsOwnNameSetsItsText)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<Root><Mode>a</Mode></Root>"));
    ASSERT_TRUE(s.SetContext(u"/Root/Mode"));
    // The name matches the context node itself, so its own text changes. Treated as a child name,
    // it would give <Mode>a<Mode>b</Mode></Mode>.
    EXPECT_TRUE(s.SetString(u"Mode", u"b"));
    EXPECT_EQ(XmlOf(s), u"<Root><Mode>b</Mode></Root>");
}

TYPED_TEST(TypedOperations, IntegersAreReadAsTheCRuntimeReadsThem)
{
    struct Row {
        const char16_t* document;
        int expected;
    };
    const Row rows[] = {
        {u"<r/>", 77},                  // missing node: the default
        {u"<r><v>abc</v></r>", 0},      // no digits: 0, not the default
        {u"<r><v> 42abc</v></r>", 42},  // digits, then anything
        {u"<r><v>-7</v></r>", -7},
        {u"<r><v>+8</v></r>", 8},
        {u"<r><v>99999999999</v></r>", INT_MAX},
        {u"<r><v>-99999999999</v></r>", INT_MIN},
    };
    for (const Row& row : rows) {
        auto& s = this->store;
        ASSERT_TRUE(s.ParseXML(row.document));
        ASSERT_TRUE(s.SetContext(u"/r"));
        // The default 77 is the expected result of the missing node alone, so it tells that case
        // from text without digits, which gives 0, and from values clamped to the int range.
        EXPECT_EQ(s.GetInt(u"v", 77), row.expected) << Utf8(row.document);
    }
}

TYPED_TEST(TypedOperations, ValueLengthCountsTheTrimmedText)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<r><v>  abc </v></r>"));
    EXPECT_EQ(s.GetValueLength(u"v"), 0) << "no context yet";
    ASSERT_TRUE(s.SetContext(u"/r"));
    // The text has six characters, two spaces before "abc" and one after it; three remain once
    // both ends are trimmed.
    EXPECT_EQ(s.GetValueLength(u"v"), 3);
    EXPECT_EQ(s.GetValueLength(u"missing"), 0);
}

TYPED_TEST(TypedOperations, AttributesAreSetReadAndRemovedOnElementsOnly)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<r><e a=\" 5x \">t</e></r>"));
    ASSERT_TRUE(s.SetContext(u"/r/e"));
    Out<TypeParam> out;
    EXPECT_TRUE(s.GetAttribute(u"a", *out));
    EXPECT_EQ(out.Text(), u"5x");
    EXPECT_EQ(s.GetAttributeLength(u"a"), 2);
    // The value " 5x " is trimmed to "5x", hence the length 2, and number reading stops at the x,
    // which gives 5. The default 9 is for an absent attribute only.
    EXPECT_EQ(s.GetAttributeInt(u"a", 9), 5);
    EXPECT_EQ(s.GetAttributeInt(u"missing", 9), 9);
    EXPECT_EQ(s.GetAttributeLength(u"missing"), 0);

    EXPECT_TRUE(s.SetAttribute(u"b", u"x\"y<z"));
    EXPECT_TRUE(s.SetAttributeInt(u"a", 31));
    // Overwriting a keeps its place before b, and the quote and the less-than sign are escaped
    // when the value is written out.
    EXPECT_EQ(ContextXmlOf(s), u"<e a=\"31\" b=\"x&quot;y&lt;z\">t</e>");
    EXPECT_TRUE(s.RemoveAttribute(u"a"));
    EXPECT_FALSE(s.RemoveAttribute(u"a"));
    EXPECT_FALSE(s.GetAttribute(u"a", *out));
    EXPECT_EQ(out.Text(), u"5x") << "unchanged on failure";
    EXPECT_FALSE(s.SetAttribute(u"bad name", u"1"));

    // The relative path starts at e and selects its text node. The attribute b still exists on e,
    // yet the calls fail because the context is no longer an element.
    ASSERT_TRUE(s.SetContext(u"text()"));
    EXPECT_FALSE(s.SetAttribute(u"c", u"1"));
    EXPECT_FALSE(s.RemoveAttribute(u"b"));
    EXPECT_FALSE(s.GetAttribute(u"b", *out));
}

TYPED_TEST(TypedOperations, AddElementOnAFreshDocumentMakesTheDocumentElementTheContext)
{
    auto& s = this->store;
    ASSERT_TRUE(s.Initialize());
    ASSERT_TRUE(s.AddElement(u"Result"));
    EXPECT_EQ(CurrentName(s), u"Result");
    // The new element goes under the context and becomes the context in turn, which is why the
    // next call writes its 0 into Code and not into Result.
    ASSERT_TRUE(s.AddElement(u"Code"));
    ASSERT_TRUE(s.SetTextInt(0));
    EXPECT_EQ(XmlOf(s), u"<Result><Code>0</Code></Result>");
}

TYPED_TEST(TypedOperations, AddElementNSPutsTheElementInItsNamespace)
{
    auto& s = this->store;
    ASSERT_TRUE(s.Initialize());
    ASSERT_TRUE(s.AddElementNS(u"s:Scanner", u"urn:j82:scanner"));
    ASSERT_TRUE(s.AddElementNS(u"s:Model", u"urn:j82:scanner"));
    // Adding s:Model moved the context into it; without this step up, Plain would become its child
    // instead of its sibling.
    ASSERT_TRUE(s.SetContext(u".."));
    ASSERT_TRUE(s.AddElement(u"Plain"));
    // The prefix is declared once, on the outer element, and s:Model reuses it. Plain has no
    // prefix, so that declaration leaves it in no namespace.
    EXPECT_EQ(XmlOf(s), u"<s:Scanner xmlns:s=\"urn:j82:scanner\"><s:Model/><Plain/></s:Scanner>");
    EXPECT_FALSE(s.AddElementNS(u"p:x", u"")) << "a prefix needs a namespace";
}

TYPED_TEST(TypedOperations, TextIsSetAndReadOnTheContextNode)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<r a=\"1\"><e>old<b/>more</e></r>"));
    EXPECT_FALSE(s.SetText(u"x")) << "no context";
    ASSERT_TRUE(s.SetContext(u"/r/e"));
    // The text of an element joins all text beneath it, here "old" and "more" from either side of
    // b. Setting the text then replaces the whole content, so b is gone from the final XML.
    EXPECT_EQ(TextOf(s), u"oldmore");
    EXPECT_TRUE(s.SetText(u"new"));
    EXPECT_EQ(TextOf(s), u"new");
    ASSERT_TRUE(s.SetContext(u"/r/@a"));
    EXPECT_TRUE(s.SetText(u"2"));
    EXPECT_EQ(XmlOf(s), u"<r a=\"2\"><e>new</e></r>");
}

TYPED_TEST(TypedOperations, CurrentNodeNameSeeksTheRootWithoutACurrentNode)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<Top><x/></Top>"));
    // No context was set after parsing, so the call has to find the document element by itself.
    // After Initialize there is no such element, and the same call fails.
    EXPECT_EQ(CurrentName(s), u"Top");
    ASSERT_TRUE(s.Initialize());
    Out<TypeParam> out(u"kept");
    EXPECT_FALSE(s.GetCurrentNodeName(*out));
    EXPECT_EQ(out.Text(), u"kept");
}

TYPED_TEST(TypedOperations, SavedFileLoadsBackIntoTheSameDocument)
{
    auto& s = this->store;
    ASSERT_TRUE(s.ParseXML(u"<r><v>\u00e9 &amp; \u4e2d</v><w a=\"1\"/></r>"));
    // The folder has to exist first: Save does not create it, as the last check of this test
    // shows.
    std::filesystem::create_directories(platform::HostPathOf(u"C:\\Data"));
    ASSERT_TRUE(s.Save(u"C:\\Data\\saved.xml"));

    // A second store proves that the content comes from the file and not from the first store's
    // memory. Its path differs in case, so the lookup has to ignore case.
    TypeParam other;
    ASSERT_TRUE(other.Load(u"c:\\data\\SAVED.xml"));
    EXPECT_EQ(XmlOf(other), u"<r><v>\u00e9 &amp; \u4e2d</v><w a=\"1\"/></r>");
    EXPECT_FALSE(s.Save(u"C:\\NoSuchFolder\\x.xml"));
}

TYPED_TEST(TypedOperations, LoadFailsForMissingMalformedAndRemoteFiles)
{
    auto& s = this->store;
    std::filesystem::create_directories(platform::HostPathOf(u"C:\\Data"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(platform::HostPathOf(u"C:\\Data\\bad.xml")) << "<a><b></a>";
    for (const char16_t* name :
         {u"C:\\Data\\missing.xml", u"C:\\Data\\bad.xml", u"http://localhost/x.xml", u"file:///etc/hostname", u""}) {
        EXPECT_FALSE(s.Load(name)) << Utf8(name);
        EXPECT_EQ(XmlOf(s), u"<GetXML failed>");
    }
    EXPECT_FALSE(s.Load(nullptr));
}

TYPED_TEST(TypedOperations, OperationsWithoutADocumentOrContextFail)
{
    auto& s = this->store;
    // The store was neither initialized nor given text, so it has no document at all. That differs
    // from an empty document, in which AddElement succeeds.
    Out<TypeParam> out(u"kept");
    EXPECT_FALSE(s.GetXML(*out));
    EXPECT_FALSE(s.GetContextXML(*out));
    EXPECT_FALSE(s.SetContext(u"/a"));
    EXPECT_FALSE(s.AddElement(u"a"));
    EXPECT_FALSE(s.SetString(u"a", u"1"));
    EXPECT_FALSE(s.GetString(u"a", *out));
    // GetInt has no failure result; the returned default is the only sign that nothing was read.
    EXPECT_EQ(s.GetInt(u"a", 5), 5);
    EXPECT_FALSE(s.Save(u"C:\\x.xml"));
    EXPECT_FALSE(s.AddSchema(u"", u"<x/>"));
    EXPECT_FALSE(s.ClearSchemas());
    EXPECT_FALSE(s.Validate());
    EXPECT_EQ(out.Text(), u"kept");
}

}  // namespace
