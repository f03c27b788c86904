/*
 * Checks the XML metadata template held as a resource in the driver module, first as stored text
 * and then as a parsed document. StoredText reads the resource directly through the Win32 resource
 * calls, which gives the first test an independent value to hold against the result of
 * GetXMLfromResources. The second test converts the same text to UTF-8, parses it with libxml2 and
 * lets Collect flatten the tree into path and value pairs, which are compared by position with
 * ExpectedLeaves. Whatever does not fit that flat form goes into a separate list of strays, which
 * must stay empty.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "driver/common/xml_resources.h"
#include "platform/base/wide_string.h"
#include "platform/windows.h"

namespace {

// The template's elements in document order, each with its value: the leaf
// path from the root's child on, and the text ("" for an empty element).
struct Leaf {
    // Leaves out the root's name and has no trailing slash. A childless element directly below the
    // root is just its own name, as in "EstimateLength".
    std::string path;
    std::string value;
    bool operator==(const Leaf& other) const { return path == other.path && value == other.value; }
};

const std::vector<Leaf>& ExpectedLeaves()
{
    // The sizes depend on one another: 1700 pixels of 24 bits make 5100 bytes per line, and 2200
    // such lines make 11220000 bytes. A new width, depth or length in the template therefore
    // changes several rows.
    static const std::vector<Leaf> leaves = {
        {"Address/Page", "1"},
        {"Address/Image", "1"},
        {"Address/Side", "Front"},
        {"Address/ScanMode", "Simplex"},
        {"Address/OverScan", "Off"},
        {"Address/LineOffset", "0"},
        {"Address/NumberOfLines", "100"},
        {"Address/ByteOffset", "0"},
        {"Address/NumberOfBytes", "100"},
        {"Address/DocumentSource", "ADF"},
        {"Address/ImageSource", "Front1"},
        {"Address/ImageSourceFrontSide", ""},
        {"Address/ImageSourceBackSide", ""},
        {"Address/Stream", "Mono1"},
        {"Address/StreamFrontSide", ""},
        {"Address/StreamBackSide", ""},
        {"Address/LinesPerSide", "16"},
        {"Address/SideOrder", "0"},
        {"Address/ImageFromTheStream", "1"},
        {"Address/ScannerInterface", "USB"},
        {"Address/USB_VID", "4A82"},
        {"Address/USB_PID", "0082"},
        {"Address/USB_MI", "00"},
        {"Format/Pixels", "BGR"},
        {"Format/Interleave", "Pixel"},
        {"Format/Alignment", "1"},
        {"Format/Compression", "None"},
        {"Format/LineOrder", "TopDown"},
        {"Format/PixelOrder", "LeftRight"},
        {"Format/PixelGender", "BlackIsZero"},
        {"Format/BitOrder", "MSBFirst"},
        {"Format/BytesPerLine", "5100"},
        {"Format/BitsPerPixel", "24"},
        {"ImageDimensions/Top", "0"},
        {"ImageDimensions/Left", "0"},
        {"ImageDimensions/Width", "1700"},
        {"ImageDimensions/Length", "2200"},
        {"ImageDimensions/AddLines", "0"},
        {"Resolutions/X", "200"},
        {"Resolutions/Y", "200"},
        {"EstimateLength", "2200"},
        {"EstimateImageSize", "11220000"},
        {"ImageSize", "11220000"},
        {"GammaApplied", "0"},
    };
    return leaves;
}

// Returns the text without its byte order mark, or an empty string when the resource is absent,
// too short or does not start with the mark.
std::u16string StoredText()
{
    const HMODULE module = DriverModuleHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_XML_METADATA_TEMPLATE), u"XML");
    if (found == nullptr) return u"";
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    // The size is tested before the bytes are read, so a resource of zero or one byte is not
    // indexed past its end.
    if (bytes == nullptr || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) return u"";
    std::u16string stored((size - 2) / 2, u'\0');
    // Low byte first: the stored bytes 3C 00 become 0x003C, the character '<'.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    return stored;
}

std::string Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// Collects the leaves below `node`; every node that is not an element, and
// any element that mixes text with elements, is reported as a stray.
void Collect(xmlNodePtr node, const std::string& prefix, std::vector<Leaf>& leaves, std::vector<std::string>& strays)
{
    bool hasElement = false;
    bool hasText = false;
    // Whether this node is a leaf is known only after all its children have been seen, so the
    // recursion waits for a second pass.
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            hasElement = true;
        } else if (child->type == XML_TEXT_NODE) {
            hasText = true;
        } else {
            strays.push_back(prefix + ": node of type " + std::to_string(child->type));
        }
        if (child->properties != nullptr) strays.push_back(prefix + Name(child) + ": attributes");
    }
    // The parser is not told to drop blanks, so even a line break or indentation between elements
    // counts as text here.
    if (hasElement && hasText) strays.push_back(prefix + ": text between elements");
    if (!hasElement) {
        xmlChar* text = xmlNodeGetContent(node);
        // The prefix ends in a slash at every call, so "Address/Page/" is stored as
        // "Address/Page".
        leaves.push_back({prefix.substr(0, prefix.size() - 1), text == nullptr ? "" : reinterpret_cast<char*>(text)});
        // xmlNodeGetContent returns a buffer the caller owns; the leaf already has its own copy.
        xmlFree(text);
        return;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) Collect(child, prefix + Name(child) + "/", leaves, strays);
    }
}

TEST(MetadataTemplateResource, IsStoredAsUtf16WithByteOrderMarkAndNoDeclaration)
{
    const std::u16string stored = StoredText();
    ASSERT_FALSE(stored.empty());
    // SizeofResource would count a terminator stored with the text, and it would show up here as a
    // null character.
    EXPECT_EQ(stored.find(u'\0'), std::u16string::npos);
    // A search from position 0 backwards can match only at the very start, so nothing may precede
    // the root tag.
    EXPECT_EQ(stored.rfind(u"<Result>", 0), 0u);

    BSTR text = nullptr;
    ASSERT_TRUE(GetXMLfromResources(DriverModuleHandle(), &text, IDR_XML_METADATA_TEMPLATE));
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), stored);
    SysFreeString(text);
}

TEST(MetadataTemplateResource, HoldsExactlyTheTemplateElementsInTheirOrder)
{
    const std::string utf8 = platform::Utf16ToUtf8(StoredText());
    xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "template.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Name(root), "Result");
    EXPECT_EQ(root->properties, nullptr);
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(root->prev, nullptr) << "nothing but the root element at the top";

    std::vector<Leaf> leaves;
    std::vector<std::string> strays;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            Collect(child, Name(child) + "/", leaves, strays);
        } else {
            strays.push_back("Result: node of type " + std::to_string(child->type));
        }
    }
    // The leaves and strays are string copies, so the tree can go before the checks that may end
    // the test.
    xmlFreeDoc(doc);

    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(strays.empty()) << strays.front();
    const std::vector<Leaf>& expected = ExpectedLeaves();
    // Must end the test on a mismatch, because the loop below indexes both vectors by the same
    // position.
    ASSERT_EQ(leaves.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(leaves[i].path, expected[i].path) << "element " << i;
        EXPECT_EQ(leaves[i].value, expected[i].value) << expected[i].path;
    }
}

}  // namespace
