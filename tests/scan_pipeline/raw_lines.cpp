/*
 * Supplies the raw-scan tests with scan options, with sheet sides that turn into plain background
 * part way down, and with a running check of the chunks read. A line's tag yields its sheet, side
 * and line number, and the tally holds the line number due next for each sheet side. Chunks must
 * be taken in the order they were read, since these counts carry over from one call to the next.
 */
#include "tests/scan_pipeline/raw_lines.h"

#include <algorithm>
#include <span>

#include "sim/feeder/line_format.h"

namespace pipelinetest {

namespace {

class PageWithBackgroundTail final : public sim::SideContent {
public:
    PageWithBackgroundTail(std::uint16_t sheet, sim::SheetSide side, std::uint32_t contentLines, std::uint8_t level)
        : m_page(sim::TestPage(sheet, side)), m_contentLines(contentLines), m_level(level)
    {
    }

    void RenderLine(std::uint32_t line, const sim::LineFormat& format, std::span<std::uint8_t> out) const override
    {
        if (line < m_contentLines) {
            m_page->RenderLine(line, format, out);
        } else {
            std::fill(out.begin(), out.end(), m_level);
        }
    }

private:
    std::shared_ptr<const sim::SideContent> m_page;
    std::uint32_t m_contentLines;
    std::uint8_t m_level;
};

}  // namespace

j82scan::ScanOptions RawColourScan(j82scan::ScanOptions::Source source, int dpi)
{
    j82scan::ScanOptions options;
    options.source = source;
    options.mode = j82scan::ScanOptions::Mode::Color;
    options.resolution = dpi;
    options.jpeg = false;
    return options;
}

std::shared_ptr<const sim::SideContent> PageEndingIn(std::uint16_t sheet, sim::SheetSide side,
                                                     std::uint32_t contentLines, std::uint8_t level)
{
    return std::make_shared<PageWithBackgroundTail>(sheet, side, contentLines, level);
}

void LineTally::Take(const Chunk& chunk, size_t taggedLines)
{
    if (!chunk.ok || chunk.data.empty()) return;
    const long bpl = MetaNumber(chunk.metadata, u"/Result/Format/BytesPerLine");
    ASSERT_GT(bpl, 0);
    ASSERT_EQ(chunk.data.size() % static_cast<size_t>(bpl), 0u) << "a chunk of part lines";
    const long lines = static_cast<long>(chunk.data.size()) / bpl;
    const std::u16string side = MetaValue(chunk.metadata, u"/Result/Address/Side");
    if (side != u"Both") {
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/NumberOfLines"), lines);
        EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/NumberOfBytes"), lines * bpl);
    }
    // With the default of SIZE_MAX the smaller value is the chunk's own line count, so every line
    // must then carry a tag.
    const long tagged = static_cast<long>(std::min<size_t>(taggedLines, static_cast<size_t>(lines)));
    for (long i = 0; i < tagged; ++i) {
        const auto tag = sim::ReadLineTag(std::span<const BYTE>(chunk.data.data() + i * bpl, bpl));
        ASSERT_TRUE(tag.has_value()) << "line " << i << " of the chunk carries no tag";
        const int tagSide = tag->side == sim::SheetSide::Back ? 1 : 0;
        std::uint32_t& expected = m_next[{tag->sheet, tagSide}];
        ASSERT_EQ(tag->line, expected) << "sheet " << tag->sheet << " side " << tagSide;
        ++expected;
        // The tags of such a chunk may name either side, so there is no single side or offset to
        // compare them with.
        if (side == u"Both") continue;
        ASSERT_EQ(side, tagSide == 1 ? u"Back" : u"Front");
        if (i == 0) {
            EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/LineOffset"), static_cast<long>(tag->line));
            EXPECT_EQ(MetaNumber(chunk.metadata, u"/Result/Address/ByteOffset"), static_cast<long>(tag->line) * bpl);
        }
    }
}

void LineTally::TakeAll(const std::vector<Chunk>& chunks)
{
    for (const Chunk& chunk : chunks) {
        Take(chunk);
        // A failed ASSERT in Take only returns from Take. Without this test the later chunks would
        // pile up failures that follow from the first.
        if (testing::Test::HasFatalFailure()) return;
    }
}

std::uint32_t LineTally::Lines(int sheet, sim::SheetSide side) const
{
    const auto found = m_next.find({sheet, side == sim::SheetSide::Back ? 1 : 0});
    // Looked up with find, as operator[] would add the key and Images() counts the keys.
    return found == m_next.end() ? 0 : found->second;
}

}  // namespace pipelinetest
