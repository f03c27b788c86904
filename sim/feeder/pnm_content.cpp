/*
 * Decodes a binary PNM image into RGB triples and renders lines of it in the form a window asks
 * for. PnmContentFromFile reads the whole file and hands it to PnmContentFromBytes, which walks
 * the header with HeaderReader, checks the sizes and expands the samples to 0-255. The resulting
 * PnmContent owns its pixels and does not change, so RenderLine needs to know nothing of the
 * source format.
 */
#include "sim/feeder/pnm_content.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace sim {

namespace {

// Pixels as RGB triples, row by row.
class PnmContent final : public SideContent {
public:
    PnmContent(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgb)
        : m_width(width), m_height(height), m_rgb(std::move(rgb))
    {
    }

    void RenderLine(std::uint32_t line, const LineFormat& format, std::span<std::uint8_t> out) const override
    {
        // The background goes in first, so lines below the image and pixels right of it need no
        // further work. In line art a set bit is black, hence 0x00 for white.
        std::fill(out.begin(), out.end(), format.kind == LineKind::LineArt ? 0x00 : 0xFF);
        if (line >= m_height) return;
        const std::uint32_t n = std::min(format.pixels, m_width);
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::size_t at = (static_cast<std::size_t>(line) * m_width + x) * 3;
            const std::uint8_t r = m_rgb[at], g = m_rgb[at + 1], b = m_rgb[at + 2];
            // The weights add up to 1000, so white stays 255. Pure red gives 76 and turns black in
            // line art; pure green gives 149 and stays white.
            const auto luma = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
            switch (format.kind) {
            case LineKind::Color:
                if (x * 3 + 2 < out.size()) {
                    out[x * 3] = r;
                    out[x * 3 + 1] = g;
                    out[x * 3 + 2] = b;
                }
                break;
            case LineKind::Gray:
                if (x < out.size()) out[x] = luma;
                break;
            case LineKind::LineArt:
                if (x / 8 < out.size() && luma < 128)
                    out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
                break;
            }
        }
    }

private:
    const std::uint32_t m_width;
    const std::uint32_t m_height;
    const std::vector<std::uint8_t> m_rgb;
};

class HeaderReader {
public:
    explicit HeaderReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // The next decimal number, skipping white space and comments.
    std::optional<std::uint32_t> Number()
    {
        SkipSpace();
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (m_at < m_bytes.size() && std::isdigit(m_bytes[m_at]) != 0) {
            value = value * 10 + (m_bytes[m_at++] - '0');
            // At most nine digits keep the value within 32 bits, with room for the + 7 in the row
            // size.
            if (++digits > 9) return std::nullopt;
        }
        if (digits == 0) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    // One white-space byte ends the header.
    bool EndOfHeader()
    {
        if (m_at >= m_bytes.size() || std::isspace(m_bytes[m_at]) == 0) return false;
        // Just one byte is taken, since the pixel data may itself begin with a byte such as 0x20
        // or 0x0A.
        ++m_at;
        return true;
    }
    std::size_t Position() const { return m_at; }

private:
    void SkipSpace()
    {
        while (m_at < m_bytes.size()) {
            if (m_bytes[m_at] == '#') {
                while (m_at < m_bytes.size() && m_bytes[m_at] != '\n') ++m_at;
            } else if (std::isspace(m_bytes[m_at]) != 0) {
                ++m_at;
            } else {
                break;
            }
        }
    }

    std::span<const std::uint8_t> m_bytes;
    // Starts past the two magic bytes, which the caller has checked.
    std::size_t m_at = 2;
};

constexpr std::uint64_t kMaxPixels = 1ull << 28;

}  // namespace

std::shared_ptr<const SideContent> PnmContentFromBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 3 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '5' && bytes[1] != '6')) return nullptr;
    const char kind = static_cast<char>(bytes[1]);
    HeaderReader header(bytes);
    const auto width = header.Number();
    const auto height = header.Number();
    if (!width || !height || *width == 0 || *height == 0) return nullptr;
    std::uint32_t maxval = 1;
    if (kind != '4') {
        const auto m = header.Number();
        if (!m || *m == 0 || *m > 255) return nullptr;
        maxval = *m;
    }
    if (!header.EndOfHeader()) return nullptr;
    const std::uint64_t pixels = static_cast<std::uint64_t>(*width) * *height;
    // Checked before the buffer is allocated; at the limit it takes 3 × 2^28 bytes.
    if (pixels > kMaxPixels) return nullptr;
    // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes, and the 6 spare bits are not
    // read.
    const std::uint64_t rowBytes = kind == '4' ? (*width + 7) / 8 : kind == '5' ? *width : *width * 3ull;
    const std::size_t start = header.Position();
    // EndOfHeader keeps start within the data, so the subtraction cannot wrap. Bytes after the
    // last row are ignored.
    if (bytes.size() - start < rowBytes * *height) return nullptr;

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pixels) * 3);
    for (std::uint32_t y = 0; y < *height; ++y) {
        const std::uint8_t* row = bytes.data() + start + y * rowBytes;
        for (std::uint32_t x = 0; x < *width; ++x) {
            std::uint8_t v[3];
            if (kind == '4') {
                v[0] = v[1] = v[2] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
            } else if (kind == '5') {
                // Samples above maxval are clamped first, or the result would not fit a byte. With
                // maxval 15, a 7 becomes 119 and a 20 becomes 255.
                v[0] = v[1] = v[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(row[x], maxval) * 255 / maxval);
            } else {
                for (int c = 0; c < 3; ++c) {
                    v[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(row[x * 3 + c], maxval) * 255 / maxval);
                }
            }
            std::copy_n(v, 3,
                        rgb.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * *width + x) * 3));
        }
    }
    return std::make_shared<PnmContent>(*width, *height, std::move(rgb));
}

std::shared_ptr<const SideContent> PnmContentFromFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return nullptr;
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives no bytes and ends as null.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return PnmContentFromBytes(bytes);
}

}  // namespace sim
