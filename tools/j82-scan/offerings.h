#pragma once

// What a supported-settings document offers a scan: the sources, the modes
// and each mode's resolutions, as the client's options name them.
#include <string>
#include <utility>
#include <vector>

namespace j82scan {

struct Offerings {
    std::vector<std::string> sources;  // "simplex", and "duplex" with a back side
    // Each mode ("color", "gray", "lineart") with its resolutions in dpi.
    std::vector<std::pair<std::string, std::vector<int>>> modes;

    const std::vector<int>* ResolutionsOf(const std::string& mode) const;
};

// False when the document cannot be read.
bool ReadOfferings(const std::u16string& document, Offerings& offerings);

// "200, 300 and 600 dpi".
std::string ListResolutions(const std::vector<int>& resolutions);

// The lines scan --help shows: "  --source      simplex, duplex" and so on.
std::string DescribeOfferings(const Offerings& offerings);

}  // namespace j82scan
