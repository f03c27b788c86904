#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/common/xml_resources.h"
#include "platform/windows.h"
#include "tests/supported_settings/document_facts.h"
#include "tests/supported_settings/expected_tree.h"
#include "tests/supported_settings/tone_texts.h"
#include "tests/supported_settings/xml_document.h"

namespace {

using j82test::XmlDocument;

std::u16string Text(BSTR s) { return s == nullptr ? u"<null>" : std::u16string(s, SysStringLen(s)); }

std::u16string SupportedSettingsText()
{
    BSTR text = nullptr;
    if (!GetXMLfromResources(DriverModuleHandle(), &text, IDR_XML_SUPPORTED_SETTINGS)) return u"";
    std::u16string copy = Text(text);
    SysFreeString(text);
    return copy;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// A decimal number with a point, in millionths, truncated toward zero.
std::optional<int64_t> Millionths(const std::string& text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int64_t whole = 0;
    int64_t fraction = 0;
    int fractionDigits = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
        whole = whole * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
            if (fractionDigits < 6) {
                fraction = fraction * 10 + (text[i] - '0');
                ++fractionDigits;
            }
        }
    }
    if (!digits || i != text.size()) return std::nullopt;
    for (; fractionDigits < 6; ++fractionDigits) fraction *= 10;
    const int64_t value = whole * 1000000 + fraction;
    return negative ? -value : value;
}

TEST(SupportedSettingsResource, IsStoredAsUtf16WithByteOrderMarkAndNoDeclaration)
{
    const HMODULE module = DriverModuleHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_XML_SUPPORTED_SETTINGS), u"XML");
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(bytes, nullptr);
    ASSERT_GT(size, 2u);
    EXPECT_EQ(size % 2, 0u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::u16string stored((size - 2) / 2, u'\0');
    for (size_t i = 0; i < stored.size(); ++i) {
        stored[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    }
    EXPECT_EQ(stored.find(u'\0'), std::u16string::npos);
    // The driver hands out the whole stored text, which opens with the root element.
    EXPECT_EQ(SupportedSettingsText(), stored);
    EXPECT_EQ(stored.rfind(u"<Scanner ", 0), 0u);
    EXPECT_TRUE(XmlDocument(stored).ok());
}

TEST(SupportedSettingsResource, HoldsExactlyTheTabledElementsInTheirOrder)
{
    XmlDocument doc(SupportedSettingsText());
    ASSERT_TRUE(doc.ok());
    const j82test::ExpectedNode expected = j82test::BuildExpectedTree(j82test::SupportedSettingsFacts());
    const std::vector<std::string> differences = j82test::Differences(doc.Root(), expected);
    EXPECT_TRUE(differences.empty()) << Join(differences);
}

// The document as the settings model, the validation and the merge of the
// scanner's data query it.
TEST(SupportedSettingsResource, AnswersTheQueriesOfTheSettingsModel)
{
    const std::string front1 = "/Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID=\"Front1\"]";
    const std::string color1 = front1 + "/Streams/List/Item[@ID=\"Color1\"]";
    const struct {
        std::string xpath;
        std::string expected;
    } queries[] = {
        // The path of a setting, level by level with the ID and DependsOnValue tests.
        {"string(" + color1 + "/ImageQuality/Brightness[@DependsOnValue=\"Main\"]/Range/Value)", "128"},
        // One document source: the DisableButtons rule and the source pairing find nothing to pair.
        {"count(//Item[@Name=\"DocumentSource\"])", "1"},
        {"string(//Item[@Name=\"DocumentSource\"]/@Type)", "ADF"},
        {"count(//DocumentSourceModes//Value[.=\"FixedMultiSource\"])", "0"},
        {"string(//DocumentSourceModes//Value[.=\"SingleSource\"]/@IsCurrent)", "true"},
        // The rule for engines without double-feed buttons.
        {"count(//Item[@ID=\"Button7\"] | //Item[@ID=\"Button8\"])", "2"},
        {"string(//Item[@ID=\"Ultrasonic\"]/Action/Enum/Value[@IsCurrent=\"true\"][@IsDefault=\"true\"])",
         "StopAndContinue"},
        {"count(//Item[@SubType=\"DFD3Button\"] | /.//*[@ModuleID] | //@OverScan)", "0"},
        // Pruning into the current settings: nothing of the indicators and
        // buttons is marked, the ultrasonic sensor is the one set-up sensor,
        // one stream a side is set.
        {"count(//Indicators//Item[@IsSet or @IsCurrent or @Usage=\"Setup\"])", "0"},
        {"count(//Buttons//Item[@IsSet or @IsCurrent or @Usage=\"Setup\"])", "0"},
        {"string(//Sensors/List/Item[@Usage=\"Setup\"]/@ID)", "Ultrasonic"},
        {"count(//Sensors/List/Item[@Usage=\"Setup\"])", "1"},
        {"count(//Item[@Name=\"Stream\"][@IsSet=\"true\"])", "2"},
        {"count(//Limits)", "1"},
        // Validation: the frame's resolution is read beside it, the limits from its document source.
        {"string(" + color1 + "/Frame/../Resolutions/Enum/Value[@IsCurrent=\"true\"])", "300"},
        {"string(/Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/Limits/LongLength)", "236000"},
        {"count(//Limits/LongLengthLines | //Limits/LongLengthAtDPI | //EjectDirection | //ERPTimeout)", "0"},
        {"string(//SleepTimeout/Range/Value)", "15"},
        {"string(//OffTimeout/Range/Value)", "0"},
        // Merge of the scanner's data: one HardwareSettings, ending with
        // PowerSupply; what the merge creates is not there yet.
        {"count(//HardwareSettings)", "1"},
        {"name(//HardwareSettings/*[last()])", "PowerSupply"},
        {"count(//ProductName | //VendorID | //DateOfFirstScan | //DefaultFirmwareVersion)", "0"},
        {"count(//PadScanCount | //SeparationRollerScanCount | //ADFCount | //FlatbedScanCount | //FrontPostImprinter)",
         "0"},
        // What the HWProps switches trim: AutoColor per image source, Filters per stream, mono reductions.
        {"count(//AutoColor)", "2"},
        {"count(//Filters/Enum/Value[.=\"None\"])", "6"},
        {"count(//BitDepthReductions/Enum/Value[.=\"Threshold\"])", "2"},
        // Mono scanned as gray: one gray stream under each image source, the mono threshold.
        {"count(//Item[@Name='DocumentSource'][@ID='ADF']/.//Item[@Name='ImageSource'][@Type='Front']"
         "/.//Item[@Name='Stream'][@Type='Gray'])",
         "1"},
        {"count(//Item[@Name='DocumentSource'][@ID='ADF']/.//Item[@Name='ImageSource'][@Type='Back']"
         "/.//Item[@Name='Stream'][@Type='Gray'])",
         "1"},
        {"count(//Item[@Name='Stream'][@IsSet='true'][@Type='Mono'])", "0"},
        {"string(" + front1 + "/Streams/List/Item[@ID=\"Mono1\"]/ImageQuality/Threshold/Range/Value)", "110"},
        // Sources in document order: the front image source comes first.
        {"string((//Item[@Name=\"ImageSource\"])[1]/@Type)", "Front"},
        // Tone settings: one per channel of a colour stream, Main only for gray and mono.
        {"count(//Brightness)", "12"},
        {"count(//Contrast[@DependsOnValue=\"Main\"])", "6"},
        {"count(//GammaCorrection)", "12"},
    };
    XmlDocument doc(SupportedSettingsText());
    ASSERT_TRUE(doc.ok());
    for (const auto& query : queries) EXPECT_EQ(doc.Evaluate(query.xpath), query.expected) << query.xpath;
}

TEST(SupportedSettingsResource, FollowsTheGrammarOfEnumsRangesAndLists)
{
    XmlDocument doc(SupportedSettingsText());
    ASSERT_TRUE(doc.ok());

    // Every Enum: values only, exactly one current, and the first value
    // carrying IsDefault is that current one.
    const auto enums = doc.Select("//Enum");
    EXPECT_EQ(enums.size(), 119u);
    for (xmlNodePtr e : enums) {
        int values = 0;
        int current = 0;
        xmlNodePtr firstDefault = nullptr;
        for (xmlNodePtr v = e->children; v != nullptr; v = v->next) {
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(v->name)), "Value") << e->parent->name;
            ++values;
            if (j82test::AttributeOf(v, "IsCurrent") == "true") ++current;
            if (firstDefault == nullptr && j82test::HasAttribute(v, "IsDefault")) firstDefault = v;
        }
        const std::string owner = reinterpret_cast<const char*>(e->parent->name);
        EXPECT_GT(values, 0) << owner;
        EXPECT_EQ(current, 1) << owner;
        ASSERT_NE(firstDefault, nullptr) << owner;
        EXPECT_EQ(j82test::AttributeOf(firstDefault, "IsCurrent"), "true") << owner;
    }

    // Every Range: one Value whose number and default lie within its bounds,
    // on the grid of its step (compared in millionths).
    const auto ranges = doc.Select("//Range");
    EXPECT_EQ(ranges.size(), 93u);
    for (xmlNodePtr r : ranges) {
        const std::string owner = reinterpret_cast<const char*>(r->parent->name);
        xmlNodePtr v = xmlFirstElementChild(r);
        ASSERT_NE(v, nullptr) << owner;
        EXPECT_EQ(xmlChildElementCount(r), 1u) << owner;
        const auto minimum = Millionths(j82test::AttributeOf(v, "Minimum"));
        const auto maximum = Millionths(j82test::AttributeOf(v, "Maximum"));
        const auto step = Millionths(j82test::AttributeOf(v, "Step"));
        const auto def = Millionths(j82test::AttributeOf(v, "Default"));
        const auto value = Millionths(j82test::TextOf(v));
        ASSERT_TRUE(minimum && maximum && step && def && value) << owner;
        EXPECT_LE(*minimum, *maximum) << owner;
        EXPECT_GT(*step, 0) << owner;
        for (int64_t n : {*def, *value}) {
            EXPECT_TRUE(*minimum <= n && n <= *maximum) << owner << " " << n;
            EXPECT_EQ((n - *minimum) % *step, 0) << owner << " " << n;
        }
    }

    // Every List holds items with a Name and an ID unique among the items of that Name.
    std::set<std::pair<std::string, std::string>> ids;
    for (xmlNodePtr item : doc.Select("//List/*")) {
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(item->name)), "Item");
        const std::string name = j82test::AttributeOf(item, "Name");
        const std::string id = j82test::AttributeOf(item, "ID");
        EXPECT_FALSE(name.empty() || id.empty()) << name << " " << id;
        EXPECT_TRUE(ids.insert({name, id}).second) << "second " << name << " " << id;
    }
    EXPECT_EQ(ids.size(), 28u);

    // A stream's ID starts with its kind, and its bit depth follows the kind.
    const std::map<std::string, std::string> bitDepths = {{"Color", "24"}, {"Gray", "8"}, {"Mono", "1"}};
    for (xmlNodePtr stream : doc.Select("//Item[@Name=\"Stream\"]")) {
        const std::string type = j82test::AttributeOf(stream, "Type");
        EXPECT_EQ(j82test::AttributeOf(stream, "ID").rfind(type, 0), 0u) << type;
        EXPECT_EQ(j82test::AttributeOf(stream, "BitDepth"), bitDepths.at(type));
    }
}

std::string IdentityGammaLine(int line)
{
    std::string text;
    for (int i = 16 * line; i < 16 * line + 16; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "%s0x%02X", i % 16 == 0 ? "" : " ", i);
        text += item;
    }
    return text;
}

TEST(SupportedSettingsResource, EveryGammaAndMatrixTextParses)
{
    XmlDocument doc(SupportedSettingsText());
    ASSERT_TRUE(doc.ok());

    const auto gammas = doc.Select("//Gamma/EightBit/*");
    ASSERT_EQ(gammas.size(), 10u);  // red, green and blue of two colour streams, gray of four more
    std::array<unsigned, 256> identity{};
    for (unsigned i = 0; i < identity.size(); ++i) identity[i] = i;
    for (xmlNodePtr gamma : gammas) {
        const std::string text = j82test::TextOf(gamma);
        const std::string where = std::string(reinterpret_cast<const char*>(gamma->name)) + " of " +
                                  j82test::AttributeOf(gamma->parent->parent->parent->parent, "ID");
        const auto table = j82test::ReadGammaText(text);
        ASSERT_TRUE(table.has_value()) << where;
        EXPECT_EQ(*table, identity) << where;
        // Upper-case items, one blank apart, sixteen to a line, the first at the very start.
        std::string expectedLayout;
        // (Joined by append: a literal + temporary string draws a false
        // -Wstringop-overflow from g++ 12 at -O3.)
        for (int line = 0; line < 16; ++line)
            expectedLayout.append(line == 0 ? "" : "\n").append(IdentityGammaLine(line));
        EXPECT_EQ(text, expectedLayout) << where;
        // The reader is exact about the count: one item less is refused.
        EXPECT_FALSE(j82test::ReadGammaText(text.substr(0, text.size() - 5)).has_value());
    }

    const auto matrices = doc.Select("//Matrix/TwelveBitMatrix");
    ASSERT_EQ(matrices.size(), 6u);
    const std::array<unsigned, 9> unit = {0x400, 0, 0, 0, 0x400, 0, 0, 0, 0x400};
    for (xmlNodePtr matrix : matrices) {
        const std::string text = j82test::TextOf(matrix);
        const auto values = j82test::ReadMatrixText(text);
        ASSERT_TRUE(values.has_value()) << text;
        EXPECT_EQ(*values, unit);
        std::string tabbed = text;
        tabbed[5] = '\t';
        EXPECT_FALSE(j82test::ReadMatrixText(tabbed).has_value());  // tabs shift the pitch of the items
    }
}

using ControlFunction = int (*)(void*, DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*, BSTR*);

void ExpectFallbackAnswer(ControlFunction control, const std::u16string& document)
{
    for (void* handle : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0xDEAD)}) {
        BSTR out = nullptr;
        BSTR error = SysAllocString(u"untouched");
        EXPECT_EQ(control(handle, PYRLLD_CC_GET_SUPPORTED, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 1);
        EXPECT_EQ(Text(out), document);
        EXPECT_EQ(Text(error), u"untouched");  // no driver object was taken
        SysFreeString(out);
        SysFreeString(error);
    }
}

TEST(SupportedSettingsFallback, ControlAnswersTheResourceForNullAndStaleHandles)
{
    const std::u16string document = SupportedSettingsText();
    ASSERT_EQ(document.rfind(u"<Scanner ", 0), 0u);
    ExpectFallbackAnswer(&Control, document);
}

TEST(SupportedSettingsFallback, TheDeliverableCarriesTheSameDocument)
{
    const auto library = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "J82LD.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto control = reinterpret_cast<ControlFunction>(dlsym(handle, "Control"));
    ASSERT_NE(control, nullptr);
    ExpectFallbackAnswer(control, SupportedSettingsText());
    dlclose(handle);
}

}  // namespace
