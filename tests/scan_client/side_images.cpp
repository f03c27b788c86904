/*
 * Reads scan images back and decides from the tag in each pixel row whether an image holds one
 * sheet side, complete and in order. ScannedSidesIn lists and sorts a folder and passes each name
 * to ReadScannedSide, which returns early with pure still false when a check fails.
 */
#include "tests/scan_client/side_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

namespace scanclienttest {

ScannedSide ReadScannedSide(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::size_t width = 0;
    std::size_t height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // The single whitespace byte after the maximum value is no pixel; left in the stream, it would
    // make the pixel count one too large.
    in.get();
    const std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), {});
    ScannedSide image;
    if (magic != "P5" || width == 0 || height == 0 || pixels.size() != width * height) return image;
    for (std::size_t line = 0; line < height; ++line) {
        const auto tag = sim::ReadLineTag(std::span<const std::uint8_t>(pixels.data() + line * width, width));
        if (!tag) return image;
        if (line == 0) {
            image.sheet = tag->sheet;
            image.side = tag->side;
        }
        if (tag->sheet != image.sheet || tag->side != image.side || tag->line != line) return image;
    }
    image.pure = true;
    image.lines = height;
    return image;
}

std::vector<ScannedSide> ScannedSidesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path());
    // page-001-front before page-001-back.
    auto key = [](std::string name) {
        // Plain order would put "-back." before "-front."; "-0." sorts before both.
        const size_t at = name.rfind("-front.");
        if (at != std::string::npos) name.replace(at, 7, "-0.");
        return name;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::vector<ScannedSide> images;
    for (const std::string& name : names) images.push_back(ReadScannedSide(name));
    return images;
}

}  // namespace scanclienttest
