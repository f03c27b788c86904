// XPath 1.0 selection as the settings model and the drivers write it.
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/xml_store/store_test_support.h"

namespace {

using namespace xmltest;

constexpr const char16_t* kSupported =
    u"<Supported><DocumentSources><List>"
    u"<Item ID=\"ADF\" Name=\"DocumentSource\" IsSet=\"true\"><ImageSources><List>"
    u"<Item Name=\"ImageSource\" IsSet=\"true\" ID=\"Front\"/><Item Name=\"ImageSource\" ID=\"Back\"/>"
    u"</List></ImageSources></Item>"
    u"<Item ID=\"FB\" Name=\"DocumentSource\"/>"
    u"</List></DocumentSources>"
    u"<Processing><AutoCrop><MaxDPI>600</MaxDPI></AutoCrop><Straighten><MaxDPI>300</MaxDPI></Straighten>"
    u"<Filters><Enum><Value IsCurrent=\"true\">None</Value><Value>Threshold</Value><Value>Dither</Value></Enum>"
    u"</Filters></Processing></Supported>";

struct Row {
    const char16_t* contextPath;  // selected first; null: none
    const char16_t* path;
    const char16_t* expected;  // the texts or IDs of every node selected, joined by "|"; null: fails
};

std::u16string Describe(MSXML6StoreSTL& store)
{
    Out<MSXML6StoreSTL> id;
    if (store.GetAttribute(u"ID", *id)) return id.Text();
    return TextOf(store);
}

// Selected first (from the document element when null), then the path.
const Row kRows[] = {
    {nullptr, u"DocumentSources/List/Item", u"ADF|FB"},  // relative, no context
    {nullptr, u"/Supported/Processing/AutoCrop/MaxDPI", u"600"},
    {nullptr, u"//MaxDPI", u"600|300"},
    {u"/Supported/Processing", u".//MaxDPI", u"600|300"},
    {u"/Supported/Processing/AutoCrop", u"../Straighten/MaxDPI", u"300"},
    {u"/Supported/Processing/AutoCrop", u"/Supported/DocumentSources/List/Item[2]", u"FB"},  // absolute
    {u"/Supported/Processing/AutoCrop", u" / .//Straighten", u"300"},
    {nullptr, u"//Item [@Name='DocumentSource'][@IsSet='true']", u"ADF"},
    {nullptr, u".//Item [@Name=\"ImageSource\"] [@IsSet=\"true\"]", u"Front"},
    {nullptr, u"//Item[@IsSet]", u"ADF|Front"},
    {nullptr, u"DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID='Back']", u"Back"},
    {nullptr, u"//Filters/Enum/Value[. !='Threshold']", u"None|Dither"},
    {nullptr, u"//Filters/Enum/Value[.=\"Threshold\"]", u"Threshold"},
    {nullptr, u"//Filters/Enum/*[@IsCurrent='true']", u"None"},
    {nullptr, u"//Processing/*/MaxDPI", u"600|300"},
    {nullptr, u"//Item[last()]", u"Back|FB"},  // the context size and position of each step
    {nullptr, u"//Value[position() > 1]", u"Threshold|Dither"},
    {nullptr, u"(//Item)[3]", u"Back"},
    {nullptr, u"//*[namespace::*[1]][@ID='FB']", u"FB"},  // a walk of the namespace axis cut short
    {nullptr, u"//Nothing", u""},
    {nullptr, u"namespace::*", u""},       // namespace nodes only, which are left out
    {nullptr, u"count(//Item)", nullptr},  // a number, not nodes
    {nullptr, u"string(//MaxDPI)", nullptr},
    {nullptr, u"//Item[", nullptr},  // invalid
    {nullptr, u"", nullptr},
    {nullptr, u"p:Item", nullptr},  // an undeclared prefix
    {nullptr, u"$undefined", nullptr},
    {nullptr, u"undefined-function()", nullptr},
    {nullptr, u"//Item[count(1)]", nullptr},  // fails inside a predicate
};

// What the row selects: the texts or IDs of the nodes joined by "|"; none
// when the selection fails (as one of nothing does).
std::optional<std::u16string> Selected(MSXML6StoreSTL& store, const Row& row)
{
    if (row.contextPath != nullptr && !store.SetContext(row.contextPath)) {
        return u"<no context " + std::u16string(row.contextPath) + u">";
    }
    if (!store.SetContext(row.path)) return std::nullopt;
    std::u16string seen = Describe(store);
    while (store.MoveToNextMatch()) seen.append(u"|").append(Describe(store));
    return seen;
}

std::optional<std::u16string> Expected(const Row& row)
{
    if (row.expected == nullptr || row.expected[0] == 0) return std::nullopt;
    return std::u16string(row.expected);
}

TEST(XPathSelection, ExpressionsSelectTheNodesXPathOneSays)
{
    for (const Row& row : kRows) {
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(kSupported));
        EXPECT_EQ(Selected(store, row), Expected(row)) << Utf8(row.path);
    }
}

TEST(XPathSelection, OneDocumentAnswersEachQueryAsAFreshDocumentWould)
{
    // The document's XPath context is made once and kept for its further
    // queries: nothing a query leaves in it, a failed one least of all, may
    // change what the next selects or reports.
    std::u16string deep(3000, u'(');
    deep.append(u"1").append(3000, u')');
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    rows.push_back({nullptr, deep.c_str(), nullptr});  // nested deeper than the library allows
    StoreLog log(LOG_ERROR | LOG_WARNING);
    const auto messagesOf = [&](const auto& select) {
        log->Clear();
        select();
        return log->Texts(u"MSXML6StoreSTL");
    };
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(kSupported));
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(Utf8(row.path).substr(0, 60) + " in round " + std::to_string(round));
            MSXML6StoreSTL fresh;
            ASSERT_TRUE(fresh.ParseXML(kSupported));
            std::optional<std::u16string> expected, selected;
            const auto expectedMessages = messagesOf([&] { expected = Selected(fresh, row); });
            ASSERT_TRUE(store.SeekRootNode());
            EXPECT_EQ(messagesOf([&] { selected = Selected(store, row); }), expectedMessages);
            EXPECT_EQ(selected, expected);
        }
    }
}

TEST(XPathSelection, QueriesFollowTheirDocumentThroughEditsAndNewDocuments)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(u"<r><a>1</a><a>2</a></r>"));
    ASSERT_TRUE(store.SeekRootNode());
    EXPECT_EQ(StringAt(store, u"a[last()]"), u"2");

    // Nodes added and removed after the first query.
    ASSERT_TRUE(store.SetString(u"b", u"3"));
    EXPECT_EQ(StringAt(store, u"*[last()]"), u"3");
    ASSERT_TRUE(store.SetContext(u"/r/a[1]"));
    ASSERT_TRUE(store.DeleteNode());
    EXPECT_EQ(StringAt(store, u"a"), u"2");
    MSXML6StoreSTL other;
    ASSERT_TRUE(other.ParseXML(u"<c><d>5</d></c>"));
    ASSERT_TRUE(other.SeekRootNode());
    ASSERT_TRUE(store.SeekRootNode());
    ASSERT_TRUE(store.AppendStore(&other));
    EXPECT_EQ(StringAt(store, u"/r/c/d"), u"5");

    // A new document in the same store, while a saved position keeps the
    // old one: each position's queries run in its own document.
    ASSERT_TRUE(store.SetContext(u"/r/a"));
    XmlStoreContext* saved = store.SaveContext();
    ASSERT_TRUE(store.ParseXML(u"<s><a>4</a></s>"));
    ASSERT_TRUE(store.SeekRootNode());
    EXPECT_EQ(StringAt(store, u"a"), u"4");
    EXPECT_EQ(StringAt(store, u"/r/a"), u"<missing>");
    store.RestoreContext(saved);
    EXPECT_EQ(StringAt(store, u"../b"), u"3");
    EXPECT_EQ(StringAt(store, u"/r/a"), u"2");
    // A path that SetContext takes as absolute starts in the store's document.
    ASSERT_TRUE(store.SetContext(u"/s/a"));
    EXPECT_EQ(TextOf(store), u"4");
    store.FreeContext(saved);
}

TEST(XPathSelection, ValuesUnderPathsUseTheSameSelection)
{
    MSXML6StoreBSTR store;
    ASSERT_TRUE(store.ParseXML(kSupported));
    ASSERT_TRUE(store.SetContext(u"/Supported/Processing"));
    EXPECT_EQ(store.GetInt(u" / .//Straighten/MaxDPI", 0), 300);
    EXPECT_EQ(store.GetInt(u"AutoCrop /MaxDPI", 0), 600);
    EXPECT_EQ(store.GetInt(u"count(*)", -1), -1) << "not a node: the default";
    EXPECT_EQ(StringAt(store, u"Filters/Enum/Value[. !='None']"), u"Threshold");
    // SetString on a failing expression falls back to a child of that name,
    // which an expression is not.
    EXPECT_FALSE(store.SetString(u"Filters[", u"x"));
}

TEST(XPathSelection, LibraryMessagesGoToTheStoresLogNeverToStandardError)
{
    StoreLog log(LOG_ERROR);
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(kSupported));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.SetContext(u"//Item[@ID="));
    EXPECT_FALSE(store.SetContext(u"undefined-function()"));
    EXPECT_FALSE(store.ParseXML(u"<a><b></a>"));
    EXPECT_FALSE(store.ParseXML(u"<!DOCTYPE a><a/>"));
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText, "");
    const auto texts = log->Texts(u"MSXML6StoreSTL");
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0].rfind(u"//Item[@ID=: ", 0), 0u) << Utf8(texts[0]);
}

}  // namespace
