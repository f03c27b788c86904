/*
 * Turns image descriptions into Result documents and back. Reading first tries a shortcut that
 * cuts one Result out of an operation document and parses only that; when the shortcut declines,
 * the whole text is parsed. Both ways end in the same read, driven by two tables that give a
 * field's element path and its fallback. Writing joins the text by hand and takes its words from
 * the same table as the read. Boundary is written but stands in neither table, so a read leaves it
 * as the caller passed it.
 */
#include "rasterbuffers/descriptor_xml.h"

#include <optional>
#include <string_view>

#include "support/xml/msxml6_store_stl.h"

namespace rasterbuffers {

namespace {

struct EnumeratedText {
    DescriptorField field;
    const char16_t* path;  // relative to the Result element
    // A field with fewer than three words leaves the last entries empty. Both lookups skip an
    // empty entry, so an empty element does not match one.
    std::u16string_view texts[3];
    // The value for a missing or unlisted text.
    LONG unknown;
};

// The texts of each element stand for 0, 1, 2 in that order.
constexpr EnumeratedText kEnumerated[] = {
    {DescriptorField::Compression, u"Format/Compression", {u"None", u"JPG", u"Group4"}, -1},
    {DescriptorField::Pixels, u"Format/Pixels", {u"RGB", u"BGR", u"SingleChannel"}, -1},
    {DescriptorField::Interleave, u"Format/Interleave", {u"Pixel", u"Line"}, 2},
    {DescriptorField::LineOrder, u"Format/LineOrder", {u"TopDown", u"BottomUp"}, -1},
    {DescriptorField::PixelOrder, u"Format/PixelOrder", {u"LeftRight", u"RightLeft"}, -1},
    {DescriptorField::PixelGender, u"Format/PixelGender", {u"BlackIsZero", u"WhiteIsZero"}, -1},
    {DescriptorField::BitOrder, u"Format/BitOrder", {u"MSBFirst", u"LSBFirst"}, -1},
    {DescriptorField::Side, u"Address/Side", {u"Front", u"Back", u"Both"}, -1},
};

// A field whose element holds a plain number; missing is the default handed to GetInt.
struct Number {
    DescriptorField field;
    const char16_t* path;
    int missing;
};

constexpr Number kNumbers[] = {
    {DescriptorField::LinesPerSide, u"Address/LinesPerSide", 0},
    {DescriptorField::SideOrder, u"Address/SideOrder", 0},
    {DescriptorField::Alignment, u"Format/Alignment", -1},
    {DescriptorField::BytesPerLine, u"Format/BytesPerLine", -1},
    {DescriptorField::Page, u"Address/Page", -1},
    {DescriptorField::Image, u"Address/Image", -1},
    {DescriptorField::Left, u"ImageDimensions/Left", 0},
    {DescriptorField::Top, u"ImageDimensions/Top", 0},
    {DescriptorField::Width, u"ImageDimensions/Width", 0},
    {DescriptorField::Length, u"ImageDimensions/Length", 0},
    {DescriptorField::XResolution, u"Resolutions/X", 0},
    {DescriptorField::YResolution, u"Resolutions/Y", 0},
    {DescriptorField::BitsPerPixel, u"Format/BitsPerPixel", -1},
    {DescriptorField::LineOffset, u"Address/LineOffset", -1},
    {DescriptorField::NumberOfLines, u"Address/NumberOfLines", -1},
    {DescriptorField::ErrorCode, u"ErrorCode", 0},
};

LONG NumberOfText(const EnumeratedText& e, const std::optional<std::u16string>& text)
{
    if (text) {
        // The index of the matching word is the value: for Pixels, "BGR" is entry 1 and gives 1,
        // while "bgr" matches nothing and gives -1.
        for (LONG i = 0; i < 3; ++i)
            if (!e.texts[i].empty() && *text == e.texts[i]) return i;
    }
    return e.unknown;
}

std::u16string_view TextOfNumber(const EnumeratedText& e, LONG value)
{
    // The range is checked before indexing, since -1 would read ahead of the array. Interleave 2
    // is in range but its entry is empty, so it becomes "Unknown", which reads back as 2.
    if (value >= 0 && value < 3 && !e.texts[value].empty()) return e.texts[value];
    return u"Unknown";
}

// The description from a store whose context is the describing Result.
void ReadDescription(MSXML6StoreSTL& store, DescriptorValues& values)
{
    // Starting from the caller's values carries over the field that no table lists.
    DescriptorValues read = values;
    for (const EnumeratedText& e : kEnumerated) {
        std::u16string text;
        read[IndexOf(e.field)] = NumberOfText(e, store.GetString(e.path, text) ? std::optional(text) : std::nullopt);
    }
    for (const Number& n : kNumbers) read[IndexOf(n.field)] = store.GetInt(n.path, n.missing);
    values = read;
}

// No comment, section, declaration or instruction ("<!", "<?") and no
// namespace ("xmlns") anywhere in the text: one pass over it.
bool WithoutDeclarationsOrNamespaces(std::u16string_view xml)
{
    // A hit counts even inside ordinary content; a false alarm only costs the full parse.
    constexpr std::u16string_view kNamespace = u"xmlns";
    const size_t size = xml.size();
    for (size_t at = 0; at < size; ++at) {
        const char16_t c = xml[at];
        if (c == u'<') {
            if (at + 1 < size && (xml[at + 1] == u'!' || xml[at + 1] == u'?')) return false;
        } else if (c == u'x' && xml.substr(at, kNamespace.size()) == kNamespace) {
            return false;
        }
    }
    return true;
}

// An operation document as a read writes it, Result after Result under a
// bare Operation element, describes by its first Result with a Format: only
// that Result, cut out of the text, is parsed. Nothing when the text is not
// plainly that (markup that a cut could split, namespaces, attributes,
// anything between the Results) or no Result has a Format: the whole text
// is parsed then.
bool DescriptionFromFirstResult(std::u16string_view xml, DescriptorValues& values)
{
    constexpr std::u16string_view kOpen = u"<Operation>";
    constexpr std::u16string_view kClose = u"</Operation>";
    constexpr std::u16string_view kResult = u"<Result>";
    constexpr std::u16string_view kResultEnd = u"</Result>";
    // The tags take 11 + 12 = 23 characters. For a shorter text the subtractions from xml.size()
    // could wrap around, so the length is tested first.
    if (xml.size() < kOpen.size() + kClose.size() || xml.substr(0, kOpen.size()) != kOpen ||
        xml.substr(xml.size() - kClose.size()) != kClose)
        return false;
    if (!WithoutDeclarationsOrNamespaces(xml)) return false;
    const size_t end = xml.size() - kClose.size();
    for (size_t at = kOpen.size(); at < end;) {
        // Results must follow each other directly: even a space or line break between two of them
        // ends the shortcut.
        if (xml.substr(at, kResult.size()) != kResult) return false;
        const size_t close = xml.find(kResultEnd, at);
        if (close == std::u16string_view::npos || close + kResultEnd.size() > end) return false;
        // The search starts one past the opening bracket so that it does not find this Result's
        // own tag. Another one before the close means nesting: the closing tag found would then
        // belong to the inner Result and the cut would split the outer one.
        if (xml.substr(at + 1, close - at - 1).find(u"<Result") != std::u16string_view::npos) return false;
        const std::u16string_view result = xml.substr(at, close + kResultEnd.size() - at);
        if (result.find(u"<Format") != std::u16string_view::npos) {
            MSXML6StoreSTL store;
            const std::u16string text(result);
            if (!store.Initialize() || !store.ParseXML(text.c_str())) return false;
            // The text search above also hits a Format nested deeper or a longer name that starts
            // the same way. The path asks for a Format directly under Result; when there is none,
            // the loop goes on to the next Result.
            if (store.SetContext(u"/Result[Format]")) {
                ReadDescription(store, values);
                return true;
            }
        }
        at = close + kResultEnd.size();
    }
    return false;
}

}  // namespace

HRESULT DescriptionFromXml(const WCHAR* xml, DescriptorValues& values)
{
    if (xml == nullptr) return E_INVALIDARG;
    // False leaves values as they were, because the shortcut fills them only as its last step
    // before returning true.
    if (DescriptionFromFirstResult(xml, values)) return S_OK;
    MSXML6StoreSTL store;
    if (!store.Initialize() || !store.ParseXML(xml)) return E_INVALIDARG;
    // Tried from left to right until one fits. [Format][1] filters before it counts: if only the
    // second Result has a Format, that one is chosen. The last path accepts a first Result without
    // a Format, whose fields then take their fallbacks.
    if (!store.SetContext(u"/Result") && !store.SetContext(u"/Operation/Result[Format][1]") &&
        !store.SetContext(u"/Operation/Result[1]"))
        return E_INVALIDARG;
    ReadDescription(store, values);
    return S_OK;
}

std::u16string DescriptionToXml(const DescriptorValues& values)
{
    auto text = [&values](DescriptorField field) {
        for (const EnumeratedText& e : kEnumerated)
            if (e.field == field) return std::u16string(TextOfNumber(e, values[IndexOf(field)]));
        return std::u16string();
    };
    auto number = [&values](DescriptorField field) {
        // Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 text.
        const std::string digits = std::to_string(values[IndexOf(field)]);
        return std::u16string(digits.begin(), digits.end());
    };
    auto element = [](std::u16string_view name, const std::u16string& content) {
        // Content goes in unescaped. That works because it is a table word, a number or elements
        // built here; free text would have to be escaped first.
        return u"<" + std::u16string(name) + u">" + content + u"</" + std::u16string(name) + u">";
    };
    using F = DescriptorField;
    // Element names and nesting must agree with the paths in the tables. If only one side is
    // renamed, the read no longer finds the element and takes the fallback instead.
    std::u16string format =
        element(u"Compression", text(F::Compression)) + element(u"Pixels", text(F::Pixels)) +
        element(u"Interleave", text(F::Interleave)) + element(u"LineOrder", text(F::LineOrder)) +
        element(u"PixelOrder", text(F::PixelOrder)) + element(u"PixelGender", text(F::PixelGender)) +
        element(u"BitOrder", text(F::BitOrder)) + element(u"Alignment", number(F::Alignment)) +
        element(u"BytesPerLine", number(F::BytesPerLine)) + element(u"BitsPerPixel", number(F::BitsPerPixel));
    std::u16string address =
        element(u"Side", text(F::Side)) + element(u"Page", number(F::Page)) + element(u"Image", number(F::Image)) +
        element(u"LineOffset", number(F::LineOffset)) + element(u"NumberOfLines", number(F::NumberOfLines)) +
        element(u"LinesPerSide", number(F::LinesPerSide)) + element(u"SideOrder", number(F::SideOrder));
    std::u16string dimensions = element(u"Left", number(F::Left)) + element(u"Top", number(F::Top)) +
                                element(u"Width", number(F::Width)) + element(u"Length", number(F::Length));
    std::u16string resolutions = element(u"X", number(F::XResolution)) + element(u"Y", number(F::YResolution));
    return element(u"Result", element(u"Format", format) + element(u"Address", address) +
                                  element(u"ImageDimensions", dimensions) + element(u"Resolutions", resolutions) +
                                  element(u"ErrorCode", number(F::ErrorCode)) +
                                  element(u"Boundary", number(F::Boundary)));
}

}  // namespace rasterbuffers
