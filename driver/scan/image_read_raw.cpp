// The size of a chunk, the chunk's accounting with the trailing cut, and
// the fill of a page that ended before its length.
#include <algorithm>

#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_call.h"
#include "driver/scan/image_read_machine.h"

namespace {

// The line count a side is read or filled up to. A requested length counts only with trailing
// detection: requestedLines 3300 and totalLines 4200 give 3300 with detection on, but 4200 with it
// off.
DWORD TargetLines(const ImageReadCall& call, bool trailingDetection)
{
    return trailingDetection && call.requestedLines != 0 ? call.requestedLines : call.totalLines;
}

}  // namespace

void ImageReadMachine::SizeChunk(ImageReadCall& call)
{
    const DWORD largest = call.window.Get(WindowField::ImageComp) > WindowValue::kGray ? m_lld.m_dwMaxColorChunk
                                                                                       : m_lld.m_dwMaxGrayChunk;
    DWORD n = static_cast<DWORD>(std::min<size_t>(call.capacity, largest));
    if (call.jpeg) {
        if (n < 64) {
            LOG_ERROR_OF(&m_lld, u"Read failed because buffer size(%d) is less then 1 line", static_cast<int>(n));
            throw LLDError{LLD_ERR_INVALID_PARAMETER};
        }
        call.chunkSize = n;
        return;
    }
    const DWORD bpl = m_Scan.bytesPerLine;
    const DWORD unit = bpl * (call.duplexBit ? 2 : 1);
    if (unit == 0 || n < unit) {
        LOG_ERROR_OF(&m_lld, u"Read failed because buffer size(%d) is less then 1 line", static_cast<int>(n));
        throw LLDError{LLD_ERR_INVALID_PARAMETER};
    }
    // Whole units only: with 2550 bytes per line and duplexBit set the unit is 5100, so a limit of
    // 64000 bytes gives 12 units, 61200 bytes.
    n = n / unit * unit;
    const SideReadState& side = m_Scan.side[m_Scan.currentSide];
    // A side already at totalLines skips this cap, because the unsigned difference would wrap or
    // give a chunk of 0 bytes.
    if (call.totalLines > side.lines) n = std::min(n, (call.totalLines - side.lines) * bpl);
    const DuplexTransferState& duplex = m_Scan.duplex;
    // Alternating sides are kept in step: a side whose last chunk differed from the other's takes
    // no more than the other's last size. A last size of 0 sets no limit, and equal sizes let the
    // chunk grow back to n.
    if (duplex.sidesAlternate && call.effectiveDuplex && !duplex.restartMarkers && !duplex.blockInterleave &&
        !m_Scan.fillingPending) {
        const DWORD other = m_Scan.side[m_Scan.currentSide ^ 1].lastChunkSize;
        if (side.lastChunkSize != other && other != 0) n = std::min(n, other);
    }
    call.chunkSize = n;
}

// Delivers background lines in place of engine data, one chunk per call, until the side reaches
// its target; only then is boundaryAfterFilling given out and fillingPending cleared.
void ImageReadMachine::DeliverFill(ImageReadCall& call)
{
    SideReadState& side = m_Scan.side[m_Scan.currentSide];
    const DWORD bpl = m_Scan.bytesPerLine;
    const DWORD target = TargetLines(call, m_Scan.trailingDetection);
    DWORD n = call.chunkSize;
    if (m_Scan.trailingDetection && call.requestedLines != 0 && target > side.lines) {
        n = std::min(n, (target - side.lines) * bpl);
    }
    const DWORD block = 2 * m_Scan.duplex.blockSize * bpl;
    // Interleaved fills longer than one block are cut to whole blocks: blockSize 8 at 2550 bytes
    // per line makes 40800, so 61200 becomes 40800. A shorter fill stays as it is.
    if (call.duplexBit && m_Scan.duplex.blockInterleave && n > block) n = n / block * block;

    m_lld.FillWithBackground(call.out, n, call.window, m_Scan.currentSide == 1, bpl);
    call.linesBefore = side.lines;
    side.bytes += n;
    side.lines += n / bpl;
    ++side.chunks;
    bool end = false;
    if (side.lines >= target) {
        side.contentLines = side.lines;
        m_Scan.fillingPending = false;
        end = true;
        m_lld.m_dwBoundary = m_Scan.boundaryAfterFilling;
    } else {
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_DATA;
    }
    *call.boundary = m_lld.m_dwBoundary;
    *call.actual = n;
    call.engineWidth = call.engineLines = call.engineValueC = 0;
    call.blankPage = false;
    call.mcu = 0;
    WriteChunkMetadata(call, n / bpl, n, end);
    if (end) {
        if (call.effectiveDuplex) m_Scan.currentSide ^= 1;
        // A page end overrides the side switch just made: the next page starts on the front, or on
        // the back for backOnly.
        if (m_lld.m_dwBoundary >= PYRLLD_BOUNDARY_END_OF_PAGE) {
            m_Scan.side[0].ended = m_Scan.side[1].ended = false;
            m_Scan.currentSide = call.backOnly ? 1 : 0;
            ++m_lld.m_dwPageNumber;
            ++m_Scan.sheetNumber;
        }
    }
}

void ImageReadMachine::AccountChunk(ImageReadCall& call)
{
    SideReadState& side = m_Scan.side[m_Scan.currentSide];
    const SideReadState& other = m_Scan.side[m_Scan.currentSide ^ 1];
    const DuplexTransferState& duplex = m_Scan.duplex;
    const DWORD bpl = m_Scan.bytesPerLine;
    DWORD k = call.bytes;
    call.linesBefore = side.lines;

    if (m_Scan.trailingDetection && !call.jpeg) {
        side.contentLines = m_lld.BackgroundTrailingLines(call.window, call.out, k, side.lines, m_Scan.currentSide == 1,
                                                          bpl, side.contentLines);
        // With no content found, the side is taken to end before this chunk, as its earlier lines
        // are already accounted: 300 lines before and 20 in it set contentLines to 300, and the
        // cut below can take the 20.
        if (call.endFlag && side.contentLines == 0) side.contentLines = side.lines;
    }
    // A side that ended blank says nothing of where the other side ends.
    if (call.effectiveDuplex && duplex.sidesAlternate && !duplex.restartMarkers && !call.endFlag && other.ended &&
        !other.endedBlank && !call.jpeg) {
        call.endFlag = true;
    }
    const DWORD target = TargetLines(call, m_Scan.trailingDetection);
    // jpegBytes takes the size before the trailing cut, side.bytes below the size after it. The
    // cut does not reduce side.lines either.
    side.jpegBytes += k;
    ++side.chunks;
    if (!call.jpeg) {
        // Lines count raw data only: compressed bytes say nothing of lines.
        side.lines += bpl != 0 ? k / bpl : 0;
        if (side.lines >= call.totalLines) {
            call.endFlag = true;
            if (!m_Scan.trailingDetection) side.contentLines = call.totalLines;
        }
        if (m_Scan.trailingDetection) {
            // With side.lines at 3300, contentLines at 3290 and 2550 bytes per line, 25500 bytes
            // come off k. The min keeps k from wrapping below 0 when the surplus is larger than
            // this chunk.
            if (!call.fillRequested && call.endFlag && side.lines > side.contentLines) {
                k -= std::min(k, (side.lines - side.contentLines) * bpl);
            } else if (side.lines >= target) {
                side.contentLines = target;
                k -= std::min(k, (side.lines - target) * bpl);
            }
        }
    }
    side.bytes += k;
    call.bytes = k;
    *call.actual = k;
    if (call.endFlag) call.sideDataEnded = true;
}
