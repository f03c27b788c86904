/*
 * Turns the chunks of scanned page sides into image files named by a batch pattern. One pattern
 * walker serves the check, the naming and the matching of names, so the three agree on what a
 * pattern means. Chunks gather in a map keyed by page and side until a side, a page or the whole
 * batch is finished; then the image is converted if its format needs it, written, and dropped from
 * the map. A failed write is reported through the error text and is not tried again, because its
 * chunks are gone by then.
 */
#include "tools/j82-scan/image_files.h"

#include "tools/j82-scan/line_art_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace j82scan {

namespace {

// A parsed %d: width is the least number of characters, and 0 asks for no padding.
struct Conversion {
    bool zeroPad = false;
    int width = 0;
};

// Walks the pattern; calls the sinks for literal text, %d and %s. False on
// anything else or a second conversion of a kind.
template <class Literal, class Number, class Text>
bool WalkPattern(const std::string& pattern, Literal literal, Number number, Text text)
{
    // The sinks run while the pattern is still being read, so they may have been called before a
    // later part is refused. Callers that act on the result must check the return value first.
    bool sawNumber = false;
    bool sawText = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            literal(pattern[i]);
            continue;
        }
        // A percent sign at the very end has nothing to convert and is refused.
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
        // Stopping once the width reaches 100 keeps the number from overflowing, and the check
        // below then refuses it: %99d passes, %100d does not.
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

// The side as it appears in file names: "Front" becomes "front", and an empty side becomes "side"
// so that the name still has something in its place.
std::string SideName(const std::string& side)
{
    std::string name;
    for (char c : side) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name.empty() ? "side" : name;
}

// Writes all of the bytes; false with errno set when the file takes no more.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A signal before any byte was written is no failure; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is set here to give callers a reason to
            // report.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Matches `name` from `at` against the pattern's parts from `part`: literal
// text as it is, a page number as digits (padded with blanks or zeros), a
// side as "front" or "back", then the rest.
struct PatternPart {
    enum Kind { Literal, Number, Side } kind;
    char c = 0;
};

// Recursive with backtracking: each call settles one part and hands the remainder on, and a false
// from further down makes the caller try its next choice. `at` stays within the name's length,
// which the compare calls rely on.
bool MatchFrom(const std::vector<PatternPart>& parts, std::size_t part, const std::string& name, std::size_t at,
               const std::vector<std::string>& endings)
{
    if (part == parts.size()) {
        // The ending must be the entire remainder of the name, so "p1-front.jpg.bak" does not
        // match on ".jpg".
        for (const std::string& ending : endings) {
            if (name.compare(at, std::string::npos, ending) == 0) return true;
        }
        return false;
    }
    const PatternPart& p = parts[part];
    switch (p.kind) {
    case PatternPart::Literal:
        return at < name.size() && name[at] == p.c && MatchFrom(parts, part + 1, name, at + 1, endings);
    case PatternPart::Side:
        for (const char* side : {"front", "back"}) {
            const std::size_t n = std::strlen(side);
            if (name.compare(at, n, side) == 0 && MatchFrom(parts, part + 1, name, at + n, endings)) return true;
        }
        return false;
    case PatternPart::Number: {
        std::size_t end = at;
        while (end < name.size() && name[end] == ' ') ++end;
        // Tries the shortest run of digits first and lengthens it on failure. With the pattern
        // "%d1%s" the name "211front" fails with the number 2, since "1front" is left where a side
        // is due, and matches with 21.
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) {
            ++end;
            if (MatchFrom(parts, part + 1, name, end, endings)) return true;
        }
        return false;
    }
    }
    return false;
}

}  // namespace

// A slash is refused because the name is joined to the folder as a single file name.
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

// Expects a pattern that IsValidBatchPattern accepts, as the walker's result is not looked at.
// "p%03d-%s" with page 7 and side "Front" gives "p007-front"; a page with more digits than the
// width is kept whole.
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

bool IsBatchFileName(const std::string& pattern, const std::string& name, bool extensionByFormat)
{
    std::vector<PatternPart> parts;
    if (!WalkPattern(
            pattern,
            [&](char c) {
                parts.push_back({PatternPart::Literal, c});
            },
            [&](const Conversion&) { parts.push_back({PatternPart::Number}); },
            [&] { parts.push_back({PatternPart::Side}); })) {
        return false;
    }
    // These endings must cover each extension Write can add, or files of an earlier batch would go
    // unnoticed. The single empty ending makes the name stop where the pattern does.
    const std::vector<std::string> endings =
        extensionByFormat ? std::vector<std::string>{".jpg", ".ppm", ".pgm", ".pbm"} : std::vector<std::string>{""};
    return MatchFrom(parts, 0, name, 0, endings);
}

// Directory entries come in no set order, so the smallest name is kept to make the answer
// repeatable. A folder that cannot be opened also gives an empty result.
std::string FirstBatchFileIn(const std::string& folder, const std::string& pattern, bool extensionByFormat)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return "";
    std::string first;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsBatchFileName(pattern, name, extensionByFormat) && (first.empty() || name < first)) first = name;
    }
    closedir(dir);
    return first;
}

std::string FolderWriteProblem(const std::string& folder)
{
    std::string path = folder + "/.j82-scan-XXXXXX";
    // mkstemp replaces the X's in path itself, so the unlink below removes the file that was
    // really made.
    const int fd = mkstemp(path.data());
    if (fd < 0) return std::strerror(errno);
    const std::uint8_t byte = 0;
    std::string problem;
    // The sync brings out errors that a buffered write can hide. The reason is saved before close
    // and unlink can change errno.
    if (!WriteAll(fd, &byte, 1) || ::fsync(fd) != 0) problem = std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return problem;
}

ImageFiles::ImageFiles(std::string folder, std::string pattern, bool extensionByFormat, bool overwrite)
    : m_folder(std::move(folder)),
      m_pattern(std::move(pattern)),
      m_extensionByFormat(extensionByFormat),
      m_overwrite(overwrite)
{
}

std::vector<std::string> ImageFiles::OpenSides(int page) const
{
    std::vector<std::string> sides;
    for (const auto& [key, image] : m_open) {
        if (key.first == page) sides.push_back(key.second);
    }
    // The front before the back, whatever their names sort as.
    std::stable_sort(sides.begin(), sides.end(),
                     [](const std::string& a, const std::string& b) { return a == "Front" && b != "Front"; });
    return sides;
}

std::vector<int> ImageFiles::OpenPages() const
{
    std::vector<int> pages;
    for (const auto& [key, image] : m_open) {
        // The map is ordered by page first, so the sides of one page are neighbours and comparing
        // with the last entry is enough to list a page once.
        if (pages.empty() || pages.back() != key.first) pages.push_back(key.first);
    }
    return pages;
}

// Chunks are appended in the order they come, so they must arrive in image order. The format is
// taken from the latest chunk, which therefore decides how the whole image is written.
void ImageFiles::Add(const ChunkMetadata& metadata, const std::uint8_t* data, std::size_t size)
{
    Image& image = m_open[{metadata.page, metadata.side}];
    image.format = metadata;
    image.bytes.insert(image.bytes.end(), data, data + size);
}

bool ImageFiles::FinishSide(int page, const std::string& side, std::string& error)
{
    auto it = m_open.find({page, side});
    // A side without chunks, or one already written, counts as success, so finishing twice does no
    // harm.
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
        // Write stands before ok so that one failed side does not keep the others from being
        // written. When several fail, error holds the last reason.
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

// Converts image.bytes in place, so it must run once per image; its callers drop the image
// afterwards.
bool ImageFiles::Write(const std::pair<int, std::string>& key, Image& image, std::string& error)
{
    std::string name = BatchFileName(m_pattern, key.first, key.second);
    const ChunkMetadata& f = image.format;
    std::string header;
    std::string extension = ".jpg";
    std::vector<std::uint8_t>& bytes = image.bytes;
    // A negative threshold means none was asked for. Only grey data can be thresholded here: JPEG,
    // which is decoded to grey, or raw lines of 8 bits a pixel.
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
            // At 8 bits a pixel the bytes of a line are its width. The fallback to 1 avoids a
            // division by zero.
            width = f.bytesPerLine > 0 ? f.bytesPerLine : 1;
            height = static_cast<int>(bytes.size() / static_cast<std::size_t>(width));
            pixels = bytes;
        }
        // The result already begins with its own PBM header, so header stays empty, as it does for
        // JPEG.
        bytes = ThresholdToBitmap(pixels, width, height, f.bwThreshold);
        extension = ".pbm";
    } else if (!f.Jpeg()) {
        const int bytesPerLine = f.bytesPerLine > 0 ? f.bytesPerLine : 1;
        const int lines = static_cast<int>(bytes.size() / static_cast<std::size_t>(bytesPerLine));
        // Cuts off an incomplete last line so that the data agrees with the header: 1000 bytes at
        // 300 a line give 3 lines and 900 bytes.
        bytes.resize(static_cast<std::size_t>(lines) * static_cast<std::size_t>(bytesPerLine));
        if (f.bitsPerPixel == 24) {
            if (f.pixels == "BGR") {
                // Portable pixmaps store red first, so blue and red change places.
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
            // The width counts whole bytes, so padding bits at the end of a line become pixels: 13
            // bytes a line give 104.
            header = "P4\n" + std::to_string(bytesPerLine * 8) + " " + std::to_string(lines) + "\n";
            extension = ".pbm";
        }
    }
    if (m_extensionByFormat) name += extension;
    const std::string path = m_folder + "/" + name;
    const std::string lost = "page " + std::to_string(key.first) + " " + key.second + " was not saved: ";
    // O_EXCL makes the check for an existing file and its creation one step, so a file that
    // appears in between is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (m_overwrite ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0) {
        error = lost + (errno == EEXIST ? path + " is already there (--overwrite replaces it)"
                                        : "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, reinterpret_cast<const std::uint8_t*>(header.data()), header.size()) &&
                         WriteAll(fd, bytes.data(), bytes.size());
    // Kept because close may change errno before the message is made.
    const int writeError = errno;
    // A full disk may show only when the file is closed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = lost + "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        // What part of the image was written is not an image.
        ::unlink(path.c_str());
        return false;
    }
    m_written.push_back(path);
    return true;
}

}  // namespace j82scan
