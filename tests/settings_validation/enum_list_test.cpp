// Enum and List choices: the client's current value or set items are
// matched against the supported ones; what is missing is completed from the
// defaults.
#include <vector>

#include "tests/settings_validation/validation_fixture.h"

namespace validationtest {
namespace {

// The Resolutions values marked current, in document order.
std::vector<std::u16string> CurrentValues(MSXML6StoreBSTR& store, const std::u16string& enumPath)
{
    std::vector<std::u16string> values;
    SavedStorePosition position(store);
    if (!store.SetContext((enumPath + u"/Value[@IsCurrent=\"true\"]").c_str())) return values;
    do {
        BSTR text = nullptr;
        store.GetText(text);
        values.push_back(TakeText(text));
    } while (store.MoveToNextMatch());
    return values;
}

struct EnumCase {
    const char* name;
    std::vector<std::u16string> markedCurrent;  // of the supported values 200, 300, 600 and an extra 250
    std::u16string chosen;
    DWORD result;
};

const EnumCase kEnumCases[] = {
    {"one_current", {u"600"}, u"600", LLD_ERR_OK},
    {"none_current", {}, u"300", LLD_ERR_VALUE_ADJUSTED},
    {"unsupported_current", {u"250"}, u"300", LLD_ERR_VALUE_ADJUSTED},
    {"two_current", {u"600", u"200"}, u"200", LLD_ERR_VALUE_ADJUSTED},
    {"current_after_an_accepted_one", {u"600", u"250"}, u"600", LLD_ERR_VALUE_ADJUSTED},
};

class EnumChoices : public ValidationTest, public testing::WithParamInterface<EnumCase> {};

TEST_P(EnumChoices, LeaveExactlyOneCurrentValue)
{
    const EnumCase& c = GetParam();
    MSXML6StoreBSTR& client = ClientFromSupported();
    // The client's Enum: 250, 200, 300, 600 with the case's marks.
    ASSERT_TRUE(AppendXml(client, kColor1Resolutions, u"<Value>250</Value>"));
    ASSERT_TRUE(SetAttributeOf(client, kColor1Resolutions + u"/Value[.=\"300\"]", u"IsCurrent", u"false"));
    for (const auto& value : c.markedCurrent) {
        ASSERT_TRUE(
            SetAttributeOf(client, kColor1Resolutions + u"/Value[.=\"" + value + u"\"]", u"IsCurrent", u"true"));
    }
    EXPECT_EQ(SendClient(), c.result);
    EXPECT_EQ(CurrentValues(m_settings.Supported(), kColor1Resolutions), std::vector<std::u16string>{c.chosen});
    EXPECT_EQ(CurrentText(kColor1Resolutions + u"/Value"), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnumChoices, testing::ValuesIn(kEnumCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ListCase {
    const char* name;
    std::vector<std::u16string> setStreams;
    std::u16string currentStream;
};

const ListCase kListCases[] = {
    {"gray_chosen", {u"Gray1"}, u"Gray1"},
    {"none_chosen_takes_the_default", {}, u"Color1"},
};

class ListChoices : public ValidationTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListChoices, SetTheChosenItems)
{
    const ListCase& c = GetParam();
    MSXML6StoreBSTR& client = ClientFromSupported();
    const std::u16string front = u"//Item[@ID=\"Front1\"]/Streams/List/Item";
    while (client.SetContext((front + u"[@IsSet]").c_str())) ASSERT_TRUE(client.RemoveAttribute(u"IsSet"));
    for (const auto& id : c.setStreams) {
        ASSERT_TRUE(SetAttributeOf(client, front + u"[@ID=\"" + id + u"\"]", u"IsSet", u"true"));
    }
    EXPECT_EQ(SendClient(), LLD_ERR_OK);
    EXPECT_EQ(CountMatches(m_settings.Supported(), (front + u"[@IsSet=\"true\"]").c_str()), 1);
    MSXML6StoreBSTR current;
    ASSERT_TRUE(current.ParseXML(TakeText(m_settings.GetCurrent()).c_str()) && current.SetContext(u"/*"));
    std::u16string id;
    ASSERT_TRUE(ReadString(current, (front + u"/@ID").c_str(), id));
    EXPECT_EQ(id, c.currentStream);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListChoices, testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An ID is looked up as a value, never as part of the path: an ID that
// closes its quotes and adds a path of its own names no item.
TEST_F(ValidationTest, AnIdThatLooksLikeAPathNamesNoItem)
{
    const SettingsState before = State();
    MSXML6StoreBSTR& client = ClientFromCurrent();
    ASSERT_TRUE(SetAttributeOf(client, u"//Item[@ID=\"Color1\"]", u"ID",
                               u"x\"] | /Scanner/DocumentSources/List/Item/ImageSources/List/Item/Streams/List/"
                               u"Item[@ID=\"Gray1"));
    EXPECT_EQ(SendClient(), LLD_ERR_INVALID_XML);
    EXPECT_TRUE(State() == before);
}

}  // namespace
}  // namespace validationtest
