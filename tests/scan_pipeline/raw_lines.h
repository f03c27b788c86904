#pragma once

// Raw scans in the pipeline tests: the options of a raw colour scan, sides
// whose content ends early, and the lines of the chunks read, checked by
// their tags against the chunks' metadata.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/feeder/line_tag.h"
#include "sim/feeder/side_content.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {

j82scan::ScanOptions RawColourScan(j82scan::ScanOptions::Source source, int dpi = 200);

// The test page of the sheet's side for its first `contentLines` lines, then
// plain background of `level` in every byte (what the feeder sees behind a
// sheet that ends inside the window).
std::shared_ptr<const sim::SideContent> PageEndingIn(std::uint16_t sheet, sim::SheetSide side,
                                                     std::uint32_t contentLines, std::uint8_t level);

// The lines of raw chunks by their tags. Every line taken must be the next
// line of its sheet and side, and the chunk's metadata must say where it
// lies: its side, LineOffset at its first line, ByteOffset, NumberOfLines
// and NumberOfBytes matching the data handed out. A chunk may end in lines
// without tags (background) after its first `taggedLines`.
class LineTally {
public:
    void Take(const Chunk& chunk, size_t taggedLines = SIZE_MAX);
    void TakeAll(const std::vector<Chunk>& chunks);
    // The lines taken of the sheet's side.
    std::uint32_t Lines(int sheet, sim::SheetSide side) const;
    // The sheet sides seen.
    size_t Images() const { return m_next.size(); }

private:
    std::map<std::pair<int, int>, std::uint32_t> m_next;
};

}  // namespace pipelinetest
