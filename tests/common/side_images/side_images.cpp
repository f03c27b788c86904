/*
 * Checks saved page images against the tags the simulator puts in every line. A file passes three
 * stages: header, exact pixel count, then line by line. The first failure ends the check with its
 * reason in fault, and pure is set only after the last line. A folder's files are sorted before
 * reading, so results come in page order.
 */
#include "tests/common/side_images/side_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

namespace j82test {

SideImage ReadSideFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::size_t width = 0;
    std::size_t height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Eats the single whitespace byte after the header; left in, it would count as a pixel and
    // shift every line by one.
    in.get();
    const std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), {});
    SideImage image;
    if (magic != "P5" || width == 0 || height == 0) {
        image.fault = "not a grey anymap";
        return image;
    }
    if (pixels.size() != width * height) {
        image.fault = std::to_string(pixels.size()) + " pixel bytes for " + std::to_string(width) + " x " +
                      std::to_string(height);
        return image;
    }
    // Set before the tags are read, so an image with a tag fault still reports its height.
    image.lines = height;
    for (std::size_t line = 0; line < height; ++line) {
        const auto tag = sim::ReadLineTag(std::span<const std::uint8_t>(pixels.data() + line * width, width));
        if (!tag) {
            image.fault = "line " + std::to_string(line) + " carries no tag";
            return image;
        }
        if (line == 0) {
            image.sheet = tag->sheet;
            image.side = tag->side;
        }
        if (tag->sheet != image.sheet || tag->side != image.side || tag->line != line) {
            image.fault = "line " + std::to_string(line) + " is line " + std::to_string(tag->line) + " of sheet " +
                          std::to_string(tag->sheet) + (tag->side == sim::SheetSide::Back ? " back" : " front");
            return image;
        }
    }
    image.pure = true;
    return image;
}

std::vector<SideImage> ImagesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path());
    // Plain order would put "back" before "front". The key turns page-001-front.pgm into
    // page-001-0.pgm, and '0' sorts before 'b'.
    auto key = [](std::string name) {
        const std::size_t at = name.rfind("-front.");
        if (at != std::string::npos) name.replace(at, 7, "-0.");
        return name;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::vector<SideImage> images;
    for (const std::string& name : names) images.push_back(ReadSideFile(name));
    return images;
}

}  // namespace j82test
