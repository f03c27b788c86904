#include "tools/j82-scan/image_files.h"

#include "tools/j82-scan/line_art_image.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace j82scan {

namespace {

struct Conversion {
    bool zeroPad = false;
    int width = 0;
};

// Walks the pattern; calls the sinks for literal text, %d and %s. False on
// anything else or a second conversion of a kind.
template <class Literal, class Number, class Text>
bool WalkPattern(const std::string& pattern, Literal literal, Number number, Text text)
{
    bool sawNumber = false;
    bool sawText = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            literal(pattern[i]);
            continue;
        }
        if (++i >= pattern.size()) return false;
        if (pattern[i] == '%') {
            literal('%');
            continue;
        }
        if (pattern[i] == 's') {
            if (sawText) return false;
            sawText = true;
            text();
            continue;
        }
        Conversion c;
        if (pattern[i] == '0') {
            c.zeroPad = true;
            ++i;
        }
        while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) && c.width < 100) {
            c.width = c.width * 10 + (pattern[i] - '0');
            ++i;
        }
        if (i >= pattern.size() || pattern[i] != 'd' || sawNumber || c.width >= 100) return false;
        sawNumber = true;
        number(c);
    }
    return true;
}

std::string SideName(const std::string& side)
{
    std::string name;
    for (char c : side) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name.empty() ? "side" : name;
}

}  // namespace

bool IsValidBatchPattern(const std::string& pattern)
{
    if (pattern.empty() || pattern.find('/') != std::string::npos) return false;
    // One name per image: the page and the side are both in it.
    bool number = false;
    bool text = false;
    return WalkPattern(
               pattern, [](char) {}, [&](const Conversion&) { number = true; }, [&] { text = true; }) &&
           number && text;
}

std::string BatchFileName(const std::string& pattern, int page, const std::string& side)
{
    std::string name;
    WalkPattern(
        pattern, [&](char c) { name.push_back(c); },
        [&](const Conversion& c) {
            std::string digits = std::to_string(page);
            while (static_cast<int>(digits.size()) < c.width) digits.insert(digits.begin(), c.zeroPad ? '0' : ' ');
            name += digits;
        },
        [&] { name += SideName(side); });
    return name;
}

ImageFiles::ImageFiles(std::string folder, std::string pattern, bool extensionByFormat)
    : m_folder(std::move(folder)), m_pattern(std::move(pattern)), m_extensionByFormat(extensionByFormat)
{
}

void ImageFiles::Add(const ChunkMetadata& metadata, const std::uint8_t* data, std::size_t size)
{
    Image& image = m_open[{metadata.page, metadata.side}];
    image.format = metadata;
    image.bytes.insert(image.bytes.end(), data, data + size);
}

bool ImageFiles::FinishSide(int page, const std::string& side, std::string& error)
{
    auto it = m_open.find({page, side});
    if (it == m_open.end()) return true;
    const bool ok = Write(it->first, it->second, error);
    m_open.erase(it);
    return ok;
}

bool ImageFiles::FinishPage(int page, std::string& error)
{
    bool ok = true;
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (it->first.first != page) {
            ++it;
            continue;
        }
        ok = Write(it->first, it->second, error) && ok;
        it = m_open.erase(it);
    }
    return ok;
}

bool ImageFiles::FinishAll(std::string& error)
{
    bool ok = true;
    for (auto& [key, image] : m_open) ok = Write(key, image, error) && ok;
    m_open.clear();
    return ok;
}

bool ImageFiles::Write(const std::pair<int, std::string>& key, Image& image, std::string& error)
{
    std::string name = BatchFileName(m_pattern, key.first, key.second);
    const ChunkMetadata& f = image.format;
    std::string header;
    std::string extension = ".jpg";
    std::vector<std::uint8_t>& bytes = image.bytes;
    if (f.bwThreshold >= 0 && (f.Jpeg() || f.bitsPerPixel == 8)) {
        // Line art sent as grey: the bitmap the metadata asks for.
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        if (f.Jpeg()) {
            std::string reason;
            if (!DecodeGrayJpeg(bytes, pixels, width, height, reason)) {
                error = "page " + std::to_string(key.first) + " " + key.second + ": " + reason;
                return false;
            }
        } else {
            width = f.bytesPerLine > 0 ? f.bytesPerLine : 1;
            height = static_cast<int>(bytes.size() / static_cast<std::size_t>(width));
            pixels = bytes;
        }
        bytes = ThresholdToBitmap(pixels, width, height, f.bwThreshold);
        extension = ".pbm";
    } else if (!f.Jpeg()) {
        const int bytesPerLine = f.bytesPerLine > 0 ? f.bytesPerLine : 1;
        const int lines = static_cast<int>(bytes.size() / static_cast<std::size_t>(bytesPerLine));
        bytes.resize(static_cast<std::size_t>(lines) * static_cast<std::size_t>(bytesPerLine));
        if (f.bitsPerPixel == 24) {
            if (f.pixels == "BGR") {
                for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) std::swap(bytes[i], bytes[i + 2]);
            }
            header = "P6\n" + std::to_string(bytesPerLine / 3) + " " + std::to_string(lines) + "\n255\n";
            extension = ".ppm";
        } else if (f.bitsPerPixel == 8) {
            header = "P5\n" + std::to_string(bytesPerLine) + " " + std::to_string(lines) + "\n255\n";
            extension = ".pgm";
        } else {
            // A portable bitmap's 1 is black.
            if (f.pixelGender != "WhiteIsZero") {
                for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(~b);
            }
            header = "P4\n" + std::to_string(bytesPerLine * 8) + " " + std::to_string(lines) + "\n";
            extension = ".pbm";
        }
    }
    if (m_extensionByFormat) name += extension;
    const std::string path = m_folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    m_written.push_back(path);
    return true;
}

}  // namespace j82scan
