// One chunk's read from the engine (with the Exif patch of an engine-framed
// image's first chunk), its JPEG markers, its metadata document and the
// side and boundary it leaves.
#include <algorithm>

#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/common/wide_to_narrow.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/jpeg/engine_exif_patch.h"
#include "driver/jpeg/exif_identity.h"
#include "driver/jpeg/jpeg_markers.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_call.h"
#include "driver/scan/image_read_machine.h"

// Wraps the engine's read for the state machine. The count is zeroed first, so a read that fails
// before reporting a size leaves 0.
bool CPYREngineLLD::ReadImageData(BYTE* pbyBuffer, DWORD dwLength, DWORD& dwBytesRead, bool& bEndFlag,
                                  DWORD& dwPageValue1, DWORD& dwPageValue2, DWORD& dwPageValue3, DWORD& dwCommandInfo,
                                  bool* pbRestartFlag)
{
    dwBytesRead = 0;
    const bool result = m_EngineScanner.ReadImageData(pbyBuffer, dwLength, dwBytesRead, bEndFlag, dwPageValue1,
                                                      dwPageValue2, dwPageValue3, dwCommandInfo, pbRestartFlag);
    // The wakeup is signalled after failed reads too, which is why the result is held until then.
    SignalWakeup();
    return result;
}

// Turns the engine's success flag into a code: 0, or the engine's last error. StartPage takes a
// nonzero code as a feeder without paper.
DWORD CPYREngineLLD::MediaCheck(BYTE& byStatus)
{
    return MediaCheckOfGeneration(m_EngineScanner, byStatus) ? 0 : m_EngineScanner.m_dwLastError;
}

// Reads one chunk for the current side in one of four ways: patched Exif, JPEG units, a cropped
// image's first line, or plain data. Two failures, a blank page and a double feed under
// stop-and-continue, become a normal image end; others throw to the catch in
// ImageReadMachine::Read. The caller gets call.bytes and the end and restart flags, and
// AppendMarkers and FinishChunk depend on them.
void ImageReadMachine::ReadChunk(ImageReadCall& call)
{
    CEngineInterface& engine = m_lld.m_EngineScanner;
    SideReadState& side = m_Scan.side[m_Scan.currentSide];
    SideReadState& other = m_Scan.side[m_Scan.currentSide ^ 1];
    DWORD n = call.chunkSize;
    DWORD got = 0;
    DWORD commandInfo = 0;
    bool ok = false;
    call.endFlag = false;
    call.restartFlag = false;

    if (call.exifPatch) {
        const ExifIdentity identity = ExifIdentityOf(WideToNarrow(m_lld.FriendlyName()));
        // The first read's size comes from the identity, not from the chunk size, and is what
        // lastChunkSize records below.
        n = static_cast<DWORD>(EngineExifFirstReadSize(identity.make, identity.model));
        ok = m_lld.ReadImageData(call.out, n, got, call.endFlag, call.engineWidth, call.engineLines, call.engineValueC,
                                 commandInfo, &call.restartFlag);
        // The patched block's size replaces the count read, so later accounting sees what is
        // really in the buffer. An empty read has nothing to patch.
        if (got != 0)
            got = static_cast<DWORD>(PatchEngineExif(call.out, got, call.capacity, identity.make, identity.model).size);
    } else if (call.jpeg) {
        // Two bytes stay free behind the data for a restart or end marker;
        // the read has room for one unit at least (a smaller buffer got no
        // data before this).
        const DWORD readSize = (n - kJpegMarkerRoom) / kJpegReadUnit * kJpegReadUnit;
        if (engine.m_bNewCommandSet) {
            n = readSize;
            ok = m_lld.ReadImageData(call.out, n, got, call.endFlag, call.engineWidth, call.engineLines,
                                     call.engineValueC, commandInfo, &call.restartFlag);
        } else {
            // Only the recorded size includes the marker room; the engine is still asked for
            // readSize. This command set gets no restart flag pointer, so restartFlag stays false.
            n = readSize + 2;
            ok = m_lld.ReadImageData(call.out, readSize, got, call.endFlag, call.engineWidth, call.engineLines,
                                     call.engineValueC, commandInfo, nullptr);
        }
    } else if (engine.m_bNewCommandSet && call.crop && side.bytes == 0) {
        // The first line tells the cropped line length.
        const DWORD bpl = m_Scan.bytesPerLine;
        ok = m_lld.ReadImageData(call.out, bpl, got, call.endFlag, call.engineWidth, call.engineLines,
                                 call.engineValueC, commandInfo, &call.restartFlag);
        if (ok && !call.endFlag) {
            EngineSenseData sense;
            if (engine.RequestSenseNew(sense, 1)) {
                const DWORD cropped = sense.Get(SenseField::ASByteValue);
                // A failed sense or a zero keeps the window's line length. A cropped length stays
                // in m_Scan for the page's later chunks, until the next page's start takes it from
                // the window again.
                if (cropped != 0) m_Scan.bytesPerLine = cropped;
            }
            const DWORD largest = call.window.Get(WindowField::ImageComp) > WindowValue::kGray ? m_lld.m_dwMaxColorChunk
                                                                                               : m_lld.m_dwMaxGrayChunk;
            const DWORD limit = static_cast<DWORD>(std::min<size_t>(call.capacity, largest));
            // Only whole lines are asked for: a limit of 10000 with 1500-byte lines gives 9000.
            // The first line already read counts towards this, so the second read goes behind it
            // and asks for the rest.
            const DWORD whole = limit / m_Scan.bytesPerLine * m_Scan.bytesPerLine;
            if (whole > got) {
                DWORD more = 0;
                ok = m_lld.ReadImageData(call.out + got, whole - got, more, call.endFlag, call.engineWidth,
                                         call.engineLines, call.engineValueC, commandInfo, &call.restartFlag);
                got += more;
            }
        }
    } else {
        ok = m_lld.ReadImageData(call.out, n, got, call.endFlag, call.engineWidth, call.engineLines, call.engineValueC,
                                 commandInfo, &call.restartFlag);
    }

    // 10: after the read.
    side.lastChunkSize = n;
    // A side without a chunk size since the batch's start takes over this one.
    if (other.lastChunkSize == 0) other.lastChunkSize = n;
    // A restart closes a segment while the image goes on. Its lines are summed, and ReadSteps adds
    // them to the final segment's at the image's end. The MCU count is replaced, not summed: 1728
    // pixels by 16 lines in sampling 1 gives 432 / 4 = 108.
    if (call.restartFlag && !call.endFlag) {
        side.segmentLines += call.engineLines;
        side.segmentMCUs = SegmentMCUs(call.engineWidth, call.engineLines, call.sampling);
    }
    if (!ok) {
        const DWORD code = engine.m_dwLastError;
        if (code == SCANERR_BLANK_PAGE) {
            call.blankPage = true;
            call.endFlag = true;
        } else if (code == SCANERR_MULTIFEED &&
                   (call.window.Get(WindowField::MFDenable) & WindowValue::kStopAndContinue) != 0) {
            // The sheet stopped on a double feed: its image ends with what
            // came, and the batch resumes with the next sheet.
            m_lld.m_dwDoubleFeedRestartCode = kDoubleFeedStop;
            // Both units go back here, and the flags below record it: pageEnded and unit0Held keep
            // FailRead from releasing again if a later step throws. The restart code makes
            // ReadSteps skip the engine until the page ends, and StartPage then resumes the batch.
            engine.m_dwTimeout = m_lld.m_dwLongTimeout;
            ReleaseUnitOfGeneration(engine, 0);
            ReleaseUnitOfGeneration(engine, 2);
            m_lld.m_bUnit2Reserved = false;
            call.pageEnded = true;
            call.unit0Held = false;
            m_lld.StopImprinterAfterRelease();
            call.endFlag = true;
            // What the data phase moved before the stop (the transport keeps
            // its count with the sense), in whole lines for raw data.
            got = std::min(commandInfo, n);
            // A partial line is dropped: 10000 bytes at 1500 a line become 9000.
            if (!call.jpeg && m_Scan.bytesPerLine != 0) got = got / m_Scan.bytesPerLine * m_Scan.bytesPerLine;
        } else {
            LOG_ERROR_OF(&m_lld, u"Read failed because ReadImageData() failed");
            // A failed read with no error code still throws a nonzero one, so Read cannot return
            // it as success.
            throw LLDError{code != 0 ? code : LLD_ERR_INTERNAL};
        }
    }
    call.bytes = std::min<DWORD>(got, static_cast<DWORD>(call.capacity));
}

// Writes the marker behind the data, at the offset *call.actual already holds, so the chunk must
// be accounted for first. Marker bytes are added to both the side's JPEG total and the caller's
// size.
void ImageReadMachine::AppendMarkers(ImageReadCall& call)
{
    SideReadState& side = m_Scan.side[m_Scan.currentSide];
    const size_t used = *call.actual;
    const size_t room = call.capacity > used ? call.capacity - used : 0;
    if (!call.endFlag) {
        if (call.restartFlag && call.jpeg) {
            // JPEG restart markers cycle through 0 to 7, so the ninth restart of a side takes
            // number 0 again.
            const size_t n = WriteRSTMarker(side.restartCounter % 8, call.out + used, room);
            ++side.restartCounter;
            side.jpegBytes += static_cast<DWORD>(n);
            *call.actual += n;
        }
        // Set for raw data too. When the image ends, the boundary is left alone here.
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_DATA;
    } else if (call.jpeg && !call.engineFramed) {
        const size_t n = WriteEOIMarker(call.out + used, room);
        side.jpegBytes += static_cast<DWORD>(n);
        *call.actual += n;
    }
}

// Must run before FinishChunk, which advances the page and sheet numbers and may switch the side
// that this chunk's document describes. A failure throws even though data is in the buffer, and
// FailRead then reports a size of 0.
void ImageReadMachine::WriteChunkMetadata(ImageReadCall& call, DWORD lines, DWORD bytes, bool endOfImage)
{
    CScannerSettings_Engine& settings = *m_lld.m_pSettings;
    const SideReadState& side = m_Scan.side[m_Scan.currentSide];
    ChunkMetadata chunk;
    chunk.window = call.window;
    chunk.lines = lines;
    chunk.bytes = bytes;
    chunk.endOfImage = endOfImage;
    chunk.documentSourceID = settings.GetImageSourceID();
    chunk.engineWidth = call.engineWidth;
    chunk.engineLines = call.engineLines;
    chunk.engineValueC = call.engineValueC;
    chunk.blankPage = call.blankPage;
    chunk.mcu = call.mcu;
    chunk.pageNumber = m_lld.m_dwPageNumber;
    chunk.imageNumber = m_Scan.imageNumber;
    chunk.sheetNumber = m_Scan.sheetNumber;
    chunk.specialSheetCount = m_Scan.specialSheetCount;
    chunk.pathSheetSeen = call.pathSheet;
    chunk.backSide = m_Scan.currentSide == 1;
    chunk.blockInterleave = m_Scan.duplex.blockInterleave;
    chunk.bytesPerLine = m_Scan.bytesPerLine;
    chunk.linesBefore = call.linesBefore;
    chunk.sideLines = side.lines;
    chunk.sideBytes = call.jpeg ? side.jpegBytes : side.bytes;
    chunk.trailingDetection = m_Scan.trailingDetection;
    chunk.contentLines = side.contentLines;
    // The double-feed code and text go only with an image's last chunk.
    if (endOfImage && m_lld.m_dwDoubleFeedRestartCode != 0) {
        chunk.doubleFeedCode = m_lld.m_dwDoubleFeedRestartCode;
        m_lld.GetLastErrorString(chunk.doubleFeedText, m_lld.m_dwDoubleFeedRestartCode);
    }
    if (!WriteSideMetaData(settings, chunk, call.meta)) {
        LOG_ERROR_OF(&m_lld, u"Read failed because GenerateMetaData() failed");
        throw LLDError{LLD_ERR_INTERNAL};
    }
    m_lld.CacheChunkMetadata(*call.meta);
}

// Advances the counters, then picks the side the next call reads, then publishes the boundary.
void ImageReadMachine::FinishChunk(ImageReadCall& call)
{
    const DuplexTransferState& duplex = m_Scan.duplex;
    const bool otherEnded = m_Scan.side[m_Scan.currentSide ^ 1].ended;
    // A side that ends while its page goes on does not advance the numbers, so both sides of a
    // sheet share them.
    if (call.endFlag && m_lld.m_dwBoundary >= PYRLLD_BOUNDARY_END_OF_PAGE) {
        ++m_lld.m_dwPageNumber;
        ++m_Scan.sheetNumber;
    }
    // This comes after otherEnded was taken, which concerns the opposite side only. sideDataEnded
    // also covers a side whose filling is still to come.
    if (m_lld.m_dwBoundary < PYRLLD_BOUNDARY_END_OF_PAGE && call.effectiveDuplex && call.sideDataEnded) {
        m_Scan.side[m_Scan.currentSide].MarkEnded(call.blankPage);
    }
    if (call.effectiveDuplex) {
        bool change = false;
        // Alternating sides without restart markers switch after each chunk, and with markers at
        // each restart, until the other side has ended. Pending filling holds the side, since the
        // fill belongs to it.
        if (duplex.sidesAlternate && !duplex.restartMarkers && !m_Scan.fillingPending) {
            // Once a side has ended the engine sends the other one alone.
            change = !otherEnded;
        } else if (duplex.restartMarkers && call.restartFlag && !m_Scan.fillingPending) {
            change = !otherEnded;
        }
        // Sides sent one after the other stay on side 0 until its image ends, then move to side 1.
        if (call.endFlag && (!duplex.sidesAlternate || duplex.restartMarkers)) change = true;
        if (change) m_Scan.currentSide ^= 1;
    }
    // The next page starts on its first side, whichever side ended this one.
    if (call.endFlag && m_lld.m_dwBoundary >= PYRLLD_BOUNDARY_END_OF_PAGE) m_Scan.currentSide = call.backOnly ? 1 : 0;
    *call.boundary = m_lld.m_dwBoundary;
}
