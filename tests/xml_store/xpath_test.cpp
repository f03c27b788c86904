// XPath 1.0 selection as the settings model and the drivers write it.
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

TEST(XPathSelection, ExpressionsSelectTheNodesXPathOneSays)
{
    const Row rows[] = {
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
        {nullptr, u"//Nothing", u""},
        {nullptr, u"count(//Item)", nullptr},  // a number, not nodes
        {nullptr, u"string(//MaxDPI)", nullptr},
        {nullptr, u"//Item[", nullptr},  // invalid
        {nullptr, u"", nullptr},
        {nullptr, u"p:Item", nullptr},  // an undeclared prefix
    };
    for (const Row& row : rows) {
        MSXML6StoreSTL store;
        ASSERT_TRUE(store.ParseXML(kSupported));
        if (row.contextPath != nullptr) {
            ASSERT_TRUE(store.SetContext(row.contextPath)) << Utf8(row.contextPath);
        }
        const bool selected = store.SetContext(row.path);
        if (row.expected == nullptr || row.expected[0] == 0) {
            EXPECT_FALSE(selected) << Utf8(row.path);
            continue;
        }
        ASSERT_TRUE(selected) << Utf8(row.path);
        std::u16string seen = Describe(store);
        while (store.MoveToNextMatch()) seen.append(u"|").append(Describe(store));
        EXPECT_EQ(seen, row.expected) << Utf8(row.path);
    }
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
