/*
 * Checks how a raster block descriptor turns a metadata document into numeric values and back.
 * Document builds the XML, Take hands it to the descriptor, and Values reads all fields into an
 * array indexed by IndexOf. The tests cover a full document, single texts that are replaced or
 * missing, the choice among several results in an operation document, and text that is refused.
 * The fixture needs its server registered before it can create a descriptor.
 */
#include <gtest/gtest.h>

#include <string>

#include "rasterbuffers/descriptor_fields.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"

namespace {

using j82test::Make;
using rasterbuffers::DescriptorField;
using rasterbuffers::DescriptorValues;
using rasterbuffers::IndexOf;

// Widens char by char, which is right only for ASCII text such as these documents.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A metadata document as the driver writes one, with one element's text
// replaced (or left out when text is null).
std::string Document(const std::string& element = "", const char* text = "")
{
    struct Part {
        const char* group;
        const char* name;
        const char* text;
    };
    // Each text that maps to a checked field gives a value other than 0 and other than the one
    // used when the element is missing, so an element that was skipped shows up. ScanMode has no
    // entry among the checked fields.
    const Part parts[] = {
        {"Format", "Compression", "JPG"},
        {"Format", "Pixels", "SingleChannel"},
        {"Format", "Interleave", "Line"},
        {"Format", "LineOrder", "BottomUp"},
        {"Format", "PixelOrder", "RightLeft"},
        {"Format", "PixelGender", "WhiteIsZero"},
        {"Format", "BitOrder", "LSBFirst"},
        {"Format", "Alignment", "4"},
        {"Format", "BytesPerLine", "5100"},
        {"Format", "BitsPerPixel", "24"},
        {"Address", "Side", "Back"},
        {"Address", "ScanMode", "Duplex"},
        {"Address", "Page", "3"},
        {"Address", "Image", "2"},
        {"Address", "LineOffset", "16"},
        {"Address", "NumberOfLines", "32"},
        {"Address", "LinesPerSide", "8"},
        {"Address", "SideOrder", "1"},
        {"ImageDimensions", "Left", "10"},
        {"ImageDimensions", "Top", "20"},
        {"ImageDimensions", "Width", "1700"},
        {"ImageDimensions", "Length", "2200"},
        {"Resolutions", "X", "200"},
        {"Resolutions", "Y", "300"},
    };
    std::string xml = "<Result>";
    // Goes through the groups in document order and picks the matching parts for each, so a
    // group's element is written even if all its parts were left out.
    for (const char* group : {"Format", "Address", "ImageDimensions", "Resolutions"}) {
        xml += std::string("<") + group + ">";
        for (const Part& p : parts) {
            if (std::string(p.group) != group) continue;
            // The default empty name matches no part and leaves the document unchanged. Names are
            // unique across the groups, so at most one element is replaced: Document("Width",
            // "800") changes only the 1700.
            const bool replaced = element == p.name;
            if (replaced && text == nullptr) continue;
            xml += std::string("<") + p.name + ">" + (replaced ? text : p.text) + "</" + p.name + ">";
        }
        xml += std::string("</") + group + ">";
    }
    return xml + "</Result>";
}

class Descriptor : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so tests can use m_descriptor
        // without checking it.
        ASSERT_EQ(m_server.Registered(), S_OK);
        m_descriptor = Make<IRasterBlockDescriptor>(CLSID_RasterBlockDescriptor);
        ASSERT_TRUE(m_descriptor);
    }

    // Returns a copy, so a test can keep the values from before a call and compare them
    // afterwards.
    DescriptorValues Values()
    {
        DescriptorValues values{};
        EXPECT_EQ(rasterbuffers::ReadDescriptor(m_descriptor, values), S_OK);
        return values;
    }

    // The temporary CComBSTR owns the string until the call has returned.
    HRESULT Take(const std::string& xml) { return m_descriptor->SetDescriptionXml(CComBSTR(Wide(xml))); }

    // Declared before the descriptor so that it is destroyed after it; the object is released
    // while the server still exists.
    j82test::RasterBuffersServer m_server;
    CComPtr<IRasterBlockDescriptor> m_descriptor;
};

TEST_F(Descriptor, KeepsTheValuesSetAndTakesEveryValueOfAResultDocument)
{
    // The document holds neither a boundary nor an error code, and the two fields behave
    // differently: the boundary of 3 survives, while the error code goes from 5 to 0.
    ASSERT_EQ(m_descriptor->SetBoundary(3), S_OK);
    ASSERT_EQ(m_descriptor->SetErrorCode(5), S_OK);
    ASSERT_EQ(Take(Document()), S_OK);
    const DescriptorValues v = Values();
    const std::pair<DescriptorField, LONG> expected[] = {
        {DescriptorField::Compression, 1},   {DescriptorField::Pixels, 2},        {DescriptorField::Interleave, 1},
        {DescriptorField::LineOrder, 1},     {DescriptorField::PixelOrder, 1},    {DescriptorField::PixelGender, 1},
        {DescriptorField::BitOrder, 1},      {DescriptorField::Alignment, 4},     {DescriptorField::BytesPerLine, 5100},
        {DescriptorField::BitsPerPixel, 24}, {DescriptorField::Side, 1},          {DescriptorField::Page, 3},
        {DescriptorField::Image, 2},         {DescriptorField::LineOffset, 16},   {DescriptorField::NumberOfLines, 32},
        {DescriptorField::LinesPerSide, 8},  {DescriptorField::SideOrder, 1},     {DescriptorField::Left, 10},
        {DescriptorField::Top, 20},          {DescriptorField::Width, 1700},      {DescriptorField::Length, 2200},
        {DescriptorField::XResolution, 200}, {DescriptorField::YResolution, 300}, {DescriptorField::ErrorCode, 0},
        {DescriptorField::Boundary, 3},
    };
    // Breaks the build when a field is added without an expected value here. The 25 entries are 23
    // from the document plus ErrorCode and Boundary.
    static_assert(std::size(expected) == rasterbuffers::kDescriptorFieldCount);
    for (const auto& [field, value] : expected) EXPECT_EQ(v[IndexOf(field)], value) << IndexOf(field);

    // The description handed out describes the same.
    CComBSTR xml;
    ASSERT_EQ(m_descriptor->GetDescriptionXml(&xml), S_OK);
    auto other = Make<IRasterBlockDescriptor>(CLSID_RasterBlockDescriptor);
    // A document without a boundary leaves that field alone, so it is set by hand to let the
    // comparison cover the whole array.
    ASSERT_EQ(other->SetBoundary(3), S_OK);
    ASSERT_EQ(other->SetDescriptionXml(xml), S_OK);
    DescriptorValues copied{};
    ASSERT_EQ(rasterbuffers::ReadDescriptor(other, copied), S_OK);
    EXPECT_EQ(copied, v);
}

// One row of the table: the element to change, its new text, and the field and number that must
// result.
struct TextCase {
    const char* element;
    const char* text;  // null: the element is missing
    DescriptorField field;
    LONG expected;
};

// Joins the fixture with a table row, so each row runs as a test of its own with a fresh
// descriptor.
class DescriptorTexts : public Descriptor, public testing::WithParamInterface<TextCase> {};

TEST_P(DescriptorTexts, BecomeTheirNumbers)
{
    ASSERT_EQ(Take(Document(GetParam().element, GetParam().text)), S_OK);
    EXPECT_EQ(Values()[IndexOf(GetParam().field)], GetParam().expected);
}

// Words are matched with their case: "JPG" gives 1 but "jpg" gives -1, like other unknown words. A
// missing element does not have one common default. Interleave falls back to 2, the number of
// Plane; LinesPerSide, SideOrder, Width and X fall back to 0; the other missing elements in the
// table give -1.
INSTANTIATE_TEST_SUITE_P(Table, DescriptorTexts,
                         testing::Values(TextCase{"Compression", "None", DescriptorField::Compression, 0},
                                         TextCase{"Compression", "Group4", DescriptorField::Compression, 2},
                                         TextCase{"Compression", "jpg", DescriptorField::Compression, -1},
                                         TextCase{"Compression", nullptr, DescriptorField::Compression, -1},
                                         TextCase{"Pixels", "RGB", DescriptorField::Pixels, 0},
                                         TextCase{"Pixels", "BGR", DescriptorField::Pixels, 1},
                                         TextCase{"Pixels", "Gray", DescriptorField::Pixels, -1},
                                         TextCase{"Interleave", "Pixel", DescriptorField::Interleave, 0},
                                         TextCase{"Interleave", "Plane", DescriptorField::Interleave, 2},
                                         TextCase{"Interleave", nullptr, DescriptorField::Interleave, 2},
                                         TextCase{"LineOrder", "TopDown", DescriptorField::LineOrder, 0},
                                         TextCase{"PixelOrder", "LeftRight", DescriptorField::PixelOrder, 0},
                                         TextCase{"PixelGender", "BlackIsZero", DescriptorField::PixelGender, 0},
                                         TextCase{"BitOrder", "MSBFirst", DescriptorField::BitOrder, 0},
                                         TextCase{"BitOrder", "", DescriptorField::BitOrder, -1},
                                         TextCase{"Side", "Front", DescriptorField::Side, 0},
                                         TextCase{"Side", "Both", DescriptorField::Side, 2},
                                         TextCase{"Side", "Left", DescriptorField::Side, -1},
                                         TextCase{"LinesPerSide", nullptr, DescriptorField::LinesPerSide, 0},
                                         TextCase{"SideOrder", nullptr, DescriptorField::SideOrder, 0},
                                         TextCase{"Alignment", nullptr, DescriptorField::Alignment, -1},
                                         TextCase{"BytesPerLine", nullptr, DescriptorField::BytesPerLine, -1},
                                         TextCase{"Page", nullptr, DescriptorField::Page, -1},
                                         TextCase{"Image", nullptr, DescriptorField::Image, -1},
                                         TextCase{"LineOffset", nullptr, DescriptorField::LineOffset, -1},
                                         TextCase{"NumberOfLines", nullptr, DescriptorField::NumberOfLines, -1},
                                         TextCase{"Width", nullptr, DescriptorField::Width, 0},
                                         TextCase{"X", nullptr, DescriptorField::XResolution, 0},
                                         TextCase{"BitsPerPixel", nullptr, DescriptorField::BitsPerPixel, -1}));

TEST_F(Descriptor, AnOperationDocumentDescribesByItsFirstResultWithAFormat)
{
    const std::string error = "<Result><ErrorCode>7</ErrorCode><Description>Paper jam</Description></Result>";
    std::string second = Document("Width", "800");
    // Document writes a single closing Result tag, so the error code lands inside that Result,
    // after its groups.
    second.insert(second.find("</Result>"), "<ErrorCode>70</ErrorCode>");
    // The first Result has no Format and is passed over, together with its code 7. The second has
    // one and supplies both the width of 800 and the code 70; the third, with 900, is not used.
    ASSERT_EQ(Take("<Operation>" + error + second + Document("Width", "900") + "</Operation>"), S_OK);
    EXPECT_EQ(Values()[IndexOf(DescriptorField::Width)], 800);
    EXPECT_EQ(Values()[IndexOf(DescriptorField::ErrorCode)], 70);
    // Only error documents: the first describes, with its code.
    ASSERT_EQ(Take("<Operation>" + error + "</Operation>"), S_OK);
    EXPECT_EQ(Values()[IndexOf(DescriptorField::ErrorCode)], 7);
    // A Result without a Format still resets the fields it does not mention: Compression was 1
    // from the document before.
    EXPECT_EQ(Values()[IndexOf(DescriptorField::Compression)], -1);
}

// However the operation document is written (as a read writes it, where
// only its describing Result is parsed, or with what makes the whole text
// parsed), it describes alike.
TEST_F(Descriptor, AnOperationDocumentDescribesAlikeHoweverItIsWritten)
{
    const std::string error = "<Result><ErrorCode>7</ErrorCode><Description>Paper jam</Description></Result>";
    // Has an Address but no Format, so it must be passed over like the error result before it.
    const std::string noFormat = "<Result><Address><Side>Back</Side></Address></Result>";
    const std::string describing = Document("Width", "800");
    const std::string later = Document("Width", "900");
    // The first five texts differ only in whitespace, declaration, comment or attribute and must
    // give the same values. In the last one the describing Result has an empty Format and a nested
    // Result, whose end must not be taken for the end of the outer one.
    const std::string texts[] = {
        "<Operation>" + error + noFormat + describing + later + "</Operation>",
        "<Operation>\n  " + error + "\n  " + noFormat + describing + later + "\n</Operation>",
        "<?xml version=\"1.0\"?><Operation>" + error + noFormat + describing + later + "</Operation>",
        "<Operation><!-- a note -->" + error + noFormat + describing + later + "</Operation>",
        "<Operation id=\"1\">" + error + noFormat + describing + later + "</Operation>",
        "<Operation>" + error + noFormat + "<Result><Format/><Result/></Result>" + later + "</Operation>",
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        // Width 1 is neither of the expected results, so a call that succeeded without changing
        // anything would be noticed.
        ASSERT_EQ(m_descriptor->SetWidth(1), S_OK);
        ASSERT_EQ(Take(texts[i]), S_OK);
        // Index 5 is the last text. Its describing Result has no width, which gives 0; the 900 of
        // the later Result must not be used instead.
        EXPECT_EQ(Values()[IndexOf(DescriptorField::Width)], i + 1 < std::size(texts) ? 800 : 0);
        // The last text expects -1 although the skipped Result says Back, so no value may leak
        // from a Result that does not describe.
        EXPECT_EQ(Values()[IndexOf(DescriptorField::Side)], i + 1 < std::size(texts) ? 1 : -1);
    }
}

TEST_F(Descriptor, TextThatIsNoResultDocumentIsRefusedAndChangesNothing)
{
    ASSERT_EQ(Take(Document()), S_OK);
    // Taken from a full document, so a refused text that cleared or partly overwrote the fields
    // would differ from it.
    const DescriptorValues before = Values();
    // Besides text that does not parse, this covers an unknown root around a Result and an
    // Operation without one.
    for (const char* text : {"", "<Result>", "not xml", "<Other><Result/></Other>", "<Operation/>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Take(text), E_INVALIDARG);
        EXPECT_EQ(Values(), before);
    }
    // A null document counts as a bad argument, while a null place for the result gives E_POINTER.
    EXPECT_EQ(m_descriptor->SetDescriptionXml(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_descriptor->GetDescriptionXml(nullptr), E_POINTER);
    EXPECT_EQ(m_descriptor->GetWidth(nullptr), E_POINTER);
}

}  // namespace
