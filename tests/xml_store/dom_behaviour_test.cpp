// The document behaviour that the rest of the system relies on: white space,
// text, node names, declarations, document types and entities, encodings,
// names, the single document element, text replacement, unmerged text
// nodes, attributes without parents.
#include <filesystem>
#include <fstream>

#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

// An input and what it must give. The input is a document in most tests, but an XPath in the node
// name test.
struct TextRow {
    const char16_t* input;
    const char16_t* expected;
};

TEST(DomBehaviour, WhiteSpaceOnlyTextIsDroppedOnParseUnlessPreserved)
{
    // xml:space is inherited until a descendant overrides it, so <c> keeps its blank under
    // "preserve" while <b> with "default" loses it. Blanks next to other characters stay, as in "
    // x  ". A CDATA section of blanks stays too, but a blank written as &#32; is dropped like a
    // typed one.
    const TextRow rows[] = {
        {u"<a>\n  <b/>\n  <c> </c>\n</a>", u"<a><b/><c/></a>"},
        {u"<a>\t<b>  x  </b>\r\n</a>", u"<a><b>  x  </b></a>"},
        {u"<a xml:space=\"preserve\"> <b/> </a>", u"<a xml:space=\"preserve\"> <b/> </a>"},
        {u"<a xml:space=\"preserve\"><b xml:space=\"default\"> </b><c> </c></a>",
         u"<a xml:space=\"preserve\"><b xml:space=\"default\"/><c> </c></a>"},
        {u"<a><![CDATA[  ]]> <!--k--> </a>", u"<a><![CDATA[  ]]><!--k--></a>"},
        {u"<a>&#32;</a>", u"<a/>"},
    };
    for (const TextRow& row : rows) {
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(row.input)) << Utf8(row.input);
        EXPECT_EQ(XmlOf(store), row.expected) << Utf8(row.input);
    }
}

// Text of a node: the text and CDATA content of its descendants in document
// order, without comments or processing instructions, trimmed at both ends;
// an attribute's value trimmed.
TEST(DomBehaviour, TextIsTheTrimmedConcatenationOfTextAndCData)
{
    struct Row {
        const char16_t* document;
        const char16_t* path;
        const char16_t* expected;
    };
    // Trimming comes after joining. " <raw> " and "tail " join to " <raw> tail ", and only the
    // outer blanks go, which leaves "<raw> tail".
    const Row rows[] = {
        {u"<a>  one <b>two</b> three  </a>", u"/a", u"one two three"},
        {u"<a>x<!--no-->y<?pi no?>z</a>", u"/a", u"xyz"},
        {u"<a><![CDATA[ <raw> ]]>tail </a>", u"/a", u"<raw> tail"},
        {u"<a> <b> in </b> </a>", u"/a", u"in"},
        {u"<a k=\"  v w  \"/>", u"/a/@k", u"v w"},
        {u"<a>\n text \n</a>", u"/a/text()", u"text"},
        {u"<a><!-- note --></a>", u"/a/comment()", u"note"},
        {u"<a>&lt;&amp;&gt;</a>", u"/a", u"<&>"},
        {u"<a><b>1</b><c>2</c></a>", u"/", u"12"},
    };
    for (const Row& row : rows) {
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(row.document)) << Utf8(row.document);
        ASSERT_TRUE(store.SetContext(row.path)) << Utf8(row.path);
        EXPECT_EQ(TextOf(store), row.expected) << Utf8(row.document);
        // The length counts UTF-16 units without a terminating null, so "xyz" gives 3.
        EXPECT_EQ(store.GetTextLength(), static_cast<int>(std::u16string(row.expected).size()));
    }
}

TEST(DomBehaviour, NodeNamesAreTheDomsNames)
{
    // The children of r are, in order, text, comment, CDATA, processing instruction and element,
    // so node()[3] is the CDATA section. To XPath that section is text as well, so /r/text()
    // matches two nodes, and the expected #text shows that the context is the first match. The
    // local-name() tests avoid having to bind the prefix p.
    const TextRow rows[] = {
        {u"/", u"#document"},
        {u"/r/text()", u"#text"},
        {u"/r/comment()", u"#comment"},
        {u"/r/node()[3]", u"#cdata-section"},
        {u"/r/processing-instruction()", u"target"},
        {u"/r/*[local-name()='e']", u"p:e"},
        {u"/r/*/@*[local-name()='a']", u"p:a"},
        {u"/r/@plain", u"plain"},
    };
    // One store serves all the rows, because each path is absolute and doesn't depend on where the
    // row before left the context.
    MSXML6StoreSTL store;
    ASSERT_TRUE(
        store.ParseXML(u"<r plain=\"1\">t<!--c--><![CDATA[d]]><?target x?><p:e xmlns:p=\"urn:p\" "
                       u"p:a=\"2\"/></r>"));
    for (const TextRow& row : rows) {
        ASSERT_TRUE(store.SetContext(row.input)) << Utf8(row.input);
        EXPECT_EQ(CurrentName(store), row.expected) << Utf8(row.input);
        EXPECT_EQ(store.GetNodeNameLength(), static_cast<int>(std::u16string(row.expected).size()));
    }
}

TEST(DomBehaviour, TheXmlDeclarationIsNotANode)
{
    const TextRow rows[] = {
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root/>", u"Root"},
        {u"<?xml version=\"1.0\"?>\n<Root/>", u"Root"},
        {u"<Root/>", u"Root"},
        {u"<?xml version=\"1.0\"?><!--lead--><Root/>", u"#comment"},
        {u"<?xml version=\"1.0\"?><?style x?><Root/>", u"style"},
    };
    for (const TextRow& row : rows) {
        MSXML6StoreBSTR store;
        ASSERT_TRUE(store.ParseXML(row.input)) << Utf8(row.input);
        // The seek stops at the first node of the top level, which may be a comment or a
        // processing instruction before the document element.
        ASSERT_TRUE(store.SeekRootNode());
        EXPECT_EQ(CurrentName(store), row.expected) << Utf8(row.input);
        // The XML is that of the document element in each row, even when the context is on the
        // comment or instruction before it.
        EXPECT_EQ(XmlOf(store), u"<Root/>");
    }
}

// Load takes a Windows path, so these tests write real files below the system root and name them
// by their Windows paths.
class FilesInTheSystemRoot : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(platform::HostPathOf(u"C:\\Data")); }
    static void Write(const char16_t* windowsPath, const std::string& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before a test loads it. Binary mode writes the bytes unchanged.
        std::ofstream(platform::HostPathOf(windowsPath), std::ios::binary) << bytes;
    }
};

TEST_F(FilesInTheSystemRoot, OnlyLoadAcceptsADocumentTypeAndNothingExternalIsRead)
{
    Write(u"C:\\Data\\secret.txt", "SECRET");
    const std::string secret = "file://" + platform::HostPathOf(u"C:\\Data\\secret.txt");
    // Three kinds of entity: an internal one, an external one used in the content, and an external
    // parameter entity used within the document type. Both external ones name a file that exists,
    // so its word would turn up if it were read.
    const std::string document = "<!DOCTYPE r [<!ENTITY in \"inner\"><!ENTITY ext SYSTEM \"" + secret +
                                 "\"><!ENTITY % pe SYSTEM \"" + secret + "\">%pe;]><r a=\"&in;\">&in;|&ext;</r>";
    Write(u"C:\\Data\\typed.xml", document);

    MSXML6StoreSTL store;
    EXPECT_FALSE(store.ParseXML(platform::Utf8ToUtf16(document).c_str()));
    EXPECT_FALSE(store.ParseXML(u"<!DOCTYPE r><r/>"));
    // After the refused parses the store has no document to give, and the helper returns its
    // failure marker.
    EXPECT_EQ(XmlOf(store), u"<GetXML failed>");

    ASSERT_TRUE(store.Load(u"C:\\Data\\typed.xml"));
    ASSERT_TRUE(store.SeekRootNode());
    EXPECT_EQ(CurrentName(store), u"r") << "the document type is not a node";
    ASSERT_TRUE(store.SetContext(u"/r"));
    // The internal entity is expanded in both text and attribute. The external one adds nothing,
    // so only the bar follows "inner".
    EXPECT_EQ(TextOf(store), u"inner|");
    EXPECT_EQ(StringAt(store, u"@a"), u"inner");
    EXPECT_EQ(XmlOf(store).find(u"SECRET"), std::u16string::npos);

    // An external document type is not fetched either (it would not parse).
    Write(u"C:\\Data\\broken.dtd", "<!ELEMENT");
    Write(u"C:\\Data\\external.xml",
          "<!DOCTYPE r SYSTEM \"" + platform::HostPathOf(u"C:\\Data\\broken.dtd") + "\"><r>ok</r>");
    ASSERT_TRUE(store.Load(u"C:\\Data\\external.xml"));
    EXPECT_EQ(XmlOf(store), u"<r>ok</r>");
}

TEST_F(FilesInTheSystemRoot, EntityBombsInFilesAreRefused)
{
    // Each level names the one below ten times, so l9 stands for 10^9 copies of "lol", or 3 * 10^9
    // characters, from a very small file.
    std::string lol = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        lol += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) lol += "&l" + std::to_string(i - 1) + ";";
        lol += "\">";
    }
    lol += "]><r>&l9;</r>";
    Write(u"C:\\Data\\deep.xml", lol);
    // This one has no nesting: 400 uses of a 100,000 character entity make 40 million characters.
    // A limit on depth alone would not stop it.
    std::string wide = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
    for (int i = 0; i < 400; ++i) wide += "<b>&big;</b>";
    Write(u"C:\\Data\\wide.xml", wide + "</r>");

    MSXML6StoreSTL store;
    EXPECT_FALSE(store.Load(u"C:\\Data\\deep.xml"));
    EXPECT_FALSE(store.Load(u"C:\\Data\\wide.xml"));
}

TEST(DomBehaviour, WideTextIsParsedWhateverItsEncodingDeclarationSays)
{
    // The input is already UTF-16, so the declared encoding must not be applied to it. The euro
    // sign in the first row does not exist in ISO-8859-1 and would not survive that. A leading
    // byte order mark is not content, and the last row needs a surrogate pair.
    const TextRow rows[] = {
        {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9\u20ac</a>", u"\u00e9\u20ac"},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u4e2d</a>", u"\u4e2d"},
        {u"\xFEFF<a>bom</a>", u"bom"},
        {u"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?><a>\U0001F600</a>", u"\U0001F600"},
    };
    for (const TextRow& row : rows) {
        MSXML6StoreBSTR store;
        ASSERT_TRUE(store.ParseXML(row.input)) << Utf8(row.input);
        ASSERT_TRUE(store.SetContext(u"/a"));
        EXPECT_EQ(TextOf(store), row.expected) << Utf8(row.input);
    }
}

TEST(DomBehaviour, ElementNamesAreValidatedBeforeTheyAreCreated)
{
    struct Row {
        const char16_t* name;
        bool valid;
    };
    // "A/B" and "Item[1]" are path syntax and "a:b:c" has one colon too many for a qualified name.
    // Letters outside ASCII are allowed.
    const Row rows[] = {
        {u"A/B", false},  {u"1st", false},   {u"a b", false},
        {u"", false},     {u"a:b:c", false}, {u"Item[1]", false},
        {u"Valid", true}, {u"_x-y.z", true}, {u"\u00e9t\u00e9", true},
    };
    for (const Row& row : rows) {
        // A fresh store for each row, since the valid names change the document.
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(u"<r/>"));
        ASSERT_TRUE(store.SetContext(u"/r"));
        EXPECT_EQ(store.SetString(row.name, u"v"), row.valid) << Utf8(row.name);
        EXPECT_EQ(store.AddElement(row.name), row.valid) << Utf8(row.name);
        if (!row.valid) {
            // A refused name must leave nothing behind, from either call.
            EXPECT_EQ(XmlOf(store), u"<r/>") << Utf8(row.name);
        }
    }
}

TEST(DomBehaviour, ADocumentHasOneDocumentElement)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(u"<First/>"));
    // At the document node a new element would become a sibling of First.
    ASSERT_TRUE(store.SetContext(u"/"));
    EXPECT_FALSE(store.AddElement(u"Second"));

    MSXML6StoreSTL source;
    ASSERT_TRUE(source.ParseXML(u"<Other/>"));
    ASSERT_TRUE(source.SeekRootNode());
    // The source's context is its element Other, so appending it here would also make a second
    // document element.
    EXPECT_FALSE(store.AppendStore(&source));
    EXPECT_EQ(XmlOf(store), u"<First/>");
    // The refused calls leave the context where it was.
    EXPECT_EQ(CurrentName(store), u"#document");

    // A comment at the top may not become a second element either.
    ASSERT_TRUE(store.ParseXML(u"<!--c--><First/>"));
    ASSERT_TRUE(store.SeekRootNode());
    // Replacing the comment would leave Other beside First.
    EXPECT_FALSE(store.ReplaceWithStore(&source));
    // The move works only if the refused call left the comment and the context in place. Now First
    // itself is replaced, so the count of document elements stays at one.
    ASSERT_TRUE(store.MoveToNextSibling());
    EXPECT_TRUE(store.ReplaceWithStore(&source));
    EXPECT_EQ(XmlOf(store), u"<Other/>");
}

TEST(DomBehaviour, SettingTextReplacesTheChildrenWithOnePlainText)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(u"<r><e>a<b>x</b><!--c-->d</e></r>"));
    ASSERT_TRUE(store.SetContext(u"/r/e"));
    // The string is taken as plain text, not markup: its "&amp;" is five literal characters,
    // written out as "&amp;amp;" and read back unchanged.
    ASSERT_TRUE(store.SetText(u"a & b <c/> &amp;"));
    EXPECT_EQ(XmlOf(store), u"<r><e>a &amp; b &lt;c/&gt; &amp;amp;</e></r>");
    EXPECT_EQ(TextOf(store), u"a & b <c/> &amp;");
    // The relative path selects the first child of e. That it has no next sibling proves that the
    // old text, element and comment are all gone.
    ASSERT_TRUE(store.SetContext(u"node()"));
    EXPECT_EQ(CurrentName(store), u"#text");
    EXPECT_FALSE(store.MoveToNextSibling());

    ASSERT_TRUE(store.SetContext(u"/r/e"));
    // Empty text leaves no child that shows, so the element is written as <e/>.
    ASSERT_TRUE(store.SetText(u""));
    EXPECT_EQ(XmlOf(store), u"<r><e/></r>");
    ASSERT_TRUE(store.SetContext(u"/"));
    EXPECT_FALSE(store.SetText(u"document")) << "the document has no text of its own";
}

TEST(DomBehaviour, AdjacentTextNodesAreNotMerged)
{
    MSXML6StoreSTL target;
    ASSERT_TRUE(target.ParseXML(u"<r>one</r>"));
    MSXML6StoreSTL source;
    ASSERT_TRUE(source.ParseXML(u"<s>two</s>"));
    // With the context on the text node, the append copies only the text and not the element s
    // around it.
    ASSERT_TRUE(source.SetContext(u"/s/text()"));

    ASSERT_TRUE(target.SetContext(u"/r"));
    ASSERT_TRUE(target.AppendStore(&source));
    // The append moved the target's context to the new node. Had it stayed on r, this call would
    // have replaced both texts.
    ASSERT_TRUE(target.SetText(u"TWO"));  // the appended node itself, still there
    ASSERT_TRUE(target.SetContext(u"/r/text()"));
    // The plus sign marks the border between matches. Had the nodes been merged, there would be
    // one match and no plus sign.
    std::u16string texts = TextOf(target);
    while (target.MoveToNextMatch()) texts.append(u"+").append(TextOf(target));
    EXPECT_EQ(texts, u"one+TWO");
    EXPECT_EQ(StringAt(target, u"/r"), u"oneTWO");
}

TEST(DomBehaviour, AnAttributeHasNoParent)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(u"<r><e a=\"1\" b=\"2\"/></r>"));
    // Each refused step below must leave the context on @a, which the name check after them
    // confirms. The sibling step must not go on to @b either.
    ASSERT_TRUE(store.SetContext(u"/r/e/@a"));
    EXPECT_FALSE(store.MoveToParent());
    // A plain ".." is refused here, although in XPath it is short for parent::node() and the
    // explicit parent step at the end succeeds.
    EXPECT_FALSE(store.SetContext(u".."));
    EXPECT_FALSE(store.DeleteNode());
    EXPECT_FALSE(store.MoveToNextSibling());
    EXPECT_EQ(CurrentName(store), u"a");
    EXPECT_EQ(XmlOf(store), u"<r><e a=\"1\" b=\"2\"/></r>");
    // XPath's parent step still reaches the owner element.
    ASSERT_TRUE(store.SetContext(u"parent::*"));
    EXPECT_EQ(CurrentName(store), u"e");
}

}  // namespace
