/*
 * Finds which sources, modes and resolutions a supported-settings document offers, and words them
 * for people. ReadOfferings fills an Offerings from the XML, giving the stream types the names the
 * --mode option uses. The modes stay in document order, while their resolutions are sorted and
 * free of duplicates, so DescribeOfferings can compare two modes with a plain vector equality.
 * ListResolutions serves both that help text and the refusal of a resolution in ApplyScanOptions.
 */
#include "tools/j82-scan/offerings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

namespace {

// A type with no mode here gives "", which makes ReadOfferings pass the stream over.
std::string ModeOfStream(const std::u16string& type)
{
    if (type == u"Color") return "color";
    if (type == u"Gray") return "gray";
    if (type == u"Mono") return "lineart";
    return "";
}

std::string Join(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : separator) + w;
    return text;
}

}  // namespace

// The pointer goes into modes, so it is good until modes changes; a mode with no resolutions gives
// an empty list, not null.
const std::vector<int>* Offerings::ResolutionsOf(const std::string& mode) const
{
    for (const auto& [name, resolutions] : modes) {
        if (name == mode) return &resolutions;
    }
    return nullptr;
}

bool ReadOfferings(const std::u16string& document, Offerings& offerings)
{
    offerings = Offerings();
    MSXML6StoreSTL store;
    if (document.empty() || !store.ParseXML(document.c_str())) return false;
    offerings.sources.push_back("simplex");
    store.SeekRootNode();
    if (store.SetContext(u"//Item[@Name=\"ImageSource\"][@Type=\"Back\"]")) offerings.sources.push_back("duplex");

    // The stream items in document order; each one's resolutions from its
    // own Resolutions enumeration.
    std::vector<std::u16string> types;
    store.SeekRootNode();
    if (store.SetContext(u"//Item[@Name=\"Stream\"]")) {
        do {
            std::u16string type;
            store.GetAttribute(u"Type", type);
            types.push_back(type);
        } while (store.MoveToNextMatch());
    }
    // The types were gathered first because the queries below move the same store away from the
    // stream items.
    for (const std::u16string& type : types) {
        const std::string mode = ModeOfStream(type);
        // The path below selects by type across the document, so a type's first turn collects the
        // values of its later items too.
        if (mode.empty() || offerings.ResolutionsOf(mode) != nullptr) continue;
        std::vector<int> resolutions;
        store.SeekRootNode();
        const std::u16string path = u"//Item[@Name=\"Stream\"][@Type=\"" + type + u"\"]//Resolutions/Enum/Value";
        if (store.SetContext(path.c_str())) {
            do {
                std::u16string text;
                store.GetText(text);
                const int dpi = std::atoi(platform::Utf16ToUtf8(text).c_str());
                // Text that is not a number gives 0 from atoi and is dropped.
                if (dpi > 0 && std::find(resolutions.begin(), resolutions.end(), dpi) == resolutions.end()) {
                    resolutions.push_back(dpi);
                }
            } while (store.MoveToNextMatch());
        }
        std::sort(resolutions.begin(), resolutions.end());
        offerings.modes.emplace_back(mode, resolutions);
    }
    return true;
}

std::string ListResolutions(const std::vector<int>& resolutions)
{
    std::string text;
    for (std::size_t i = 0; i < resolutions.size(); ++i) {
        // For 200, 300, 600 the separator is ", " at index 1 and " and " at index 2, the last.
        if (i > 0) text += i + 1 == resolutions.size() ? " and " : ", ";
        text += std::to_string(resolutions[i]);
    }
    return text.empty() ? "no resolution" : text + " dpi";
}

std::string DescribeOfferings(const Offerings& offerings)
{
    std::vector<std::string> modes;
    for (const auto& [mode, resolutions] : offerings.modes) modes.push_back(mode);
    std::string text = "  --source      " + Join(offerings.sources, ", ") + "\n";
    text += "  --mode        " + Join(modes, ", ") + "\n";
    bool same = !offerings.modes.empty();
    for (const auto& [mode, resolutions] : offerings.modes) same = same && resolutions == offerings.modes[0].second;
    if (same && offerings.modes.size() > 1) {
        return text + "  --resolution  " + ListResolutions(offerings.modes[0].second) + " in every mode\n";
    }
    for (const auto& [mode, resolutions] : offerings.modes) {
        text += "  --resolution  " + ListResolutions(resolutions) + " in " + mode + "\n";
    }
    return text;
}

}  // namespace j82scan
