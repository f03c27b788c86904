/*
 * Edits the driver's supported-settings document into the settings for one scan. ApplyScanOptions
 * parses it once, then marks the source, the stream, the resolution and the JPEG transfer in turn
 * through ForEach and MarkCurrent, which walk the nodes an XPath selects. The caller's string is
 * replaced in the last step, so a refusal leaves it as it came.
 */
#include "tools/j82-scan/scan_options.h"

#include <functional>

#include "support/xml/msxml6_store_stl.h"
#include "tools/j82-scan/offerings.h"

namespace j82scan {

namespace {

// The inverse of ModeOfStream in the offerings reader; the two must agree.
const char16_t* StreamType(ScanOptions::Mode mode)
{
    switch (mode) {
    case ScanOptions::Mode::Color: return u"Color";
    case ScanOptions::Mode::Gray: return u"Gray";
    case ScanOptions::Mode::LineArt: return u"Mono";
    }
    return u"Color";
}

// These names must match those ReadOfferings stores, or ResolutionsOf finds nothing for the error
// text.
std::string ModeName(ScanOptions::Mode mode)
{
    switch (mode) {
    case ScanOptions::Mode::Color: return "color";
    case ScanOptions::Mode::Gray: return "gray";
    case ScanOptions::Mode::LineArt: return "lineart";
    }
    return "color";
}

// Runs `visit` on every node the path selects; the number visited.
int ForEach(MSXML6StoreSTL& store, const char16_t* path, const std::function<void(MSXML6StoreSTL&)>& visit)
{
    store.SeekRootNode();
    if (!store.SetContext(path)) return 0;
    int count = 0;
    // SetContext already stands on the first match, so the visit comes before the move.
    do {
        visit(store);
        ++count;
    } while (store.MoveToNextMatch());
    return count;
}

// Marks the value whose text is `wanted` current in every Enum the path
// selects (the path names the Values); the number of values marked.
int MarkCurrent(MSXML6StoreSTL& store, const char16_t* valuesPath, const std::u16string& wanted)
{
    int marked = 0;
    ForEach(store, valuesPath, [&](MSXML6StoreSTL& value) {
        std::u16string text;
        value.GetText(text);
        if (text == wanted) {
            value.SetAttribute(u"IsCurrent", u"true");
            ++marked;
        } else {
            // Clearing the others leaves no earlier choice marked beside the wanted one.
            value.RemoveAttribute(u"IsCurrent");
        }
    });
    return marked;
}

}  // namespace

bool ApplyScanOptions(std::u16string& document, const ScanOptions& options, std::string& error)
{
    MSXML6StoreSTL store;
    if (!store.ParseXML(document.c_str())) {
        error = "the driver's supported settings cannot be read";
        return false;
    }

    const bool duplex = options.source == ScanOptions::Source::Duplex;
    // No back item is an error for duplex alone; a simplex scan on a one-sided scanner goes on.
    if (ForEach(store, u"//Item[@Name=\"ImageSource\"][@Type=\"Back\"]",
                [&](MSXML6StoreSTL& item) { item.SetAttribute(u"IsSet", duplex ? u"true" : u"false"); }) == 0 &&
        duplex) {
        error = "the scanner offers no back side";
        return false;
    }

    const std::u16string type = StreamType(options.mode);
    int streams = 0;
    ForEach(store, u"//Item[@Name=\"Stream\"]", [&](MSXML6StoreSTL& item) {
        std::u16string itemType;
        item.GetAttribute(u"Type", itemType);
        // Streams of the other types are switched off here, so an earlier mode does not stay set.
        item.SetAttribute(u"IsSet", itemType == type ? u"true" : u"false");
        if (itemType == type) ++streams;
    });
    if (streams == 0) {
        error = "the scanner offers no such mode";
        return false;
    }

    const std::u16string resolution = [&] {
        std::u16string text;
        for (char c : std::to_string(options.resolution)) text.push_back(static_cast<char16_t>(c));
        return text;
    }();
    if (MarkCurrent(store, u"//Resolutions/Enum/Value", resolution) == 0) {
        error = "the scanner offers no resolution of " + std::to_string(options.resolution) + " dpi";
        // The caller's document still holds the driver's text here, so it can tell what the mode
        // offers.
        Offerings offerings;
        const std::vector<int>* offered = nullptr;
        if (ReadOfferings(document, offerings) && (offered = offerings.ResolutionsOf(ModeName(options.mode)))) {
            error += "; in " + ModeName(options.mode) + " it offers " + ListResolutions(*offered);
        }
        return false;
    }
    // Line art leaves the JPEG transfer as the driver gave it. The count is ignored: a scanner
    // without this setting is no error.
    if (options.mode != ScanOptions::Mode::LineArt) {
        MarkCurrent(store, u"//JPEGTransfer/Enum/Value", options.jpeg ? u"On" : u"Off");
    }

    std::u16string edited;
    if (!store.GetXML(edited)) {
        error = "the edited settings cannot be written";
        return false;
    }
    document = edited;
    return true;
}

}  // namespace j82scan
