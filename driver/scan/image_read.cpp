// The image read: the driver object's Read, which hands a locked session's
// call to its state machine, and the machine's one chunk per call, the
// batch's and the page's start, the failure path, and the feeder unit at
// the batch end.
#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_call.h"
#include "driver/scan/image_read_machine.h"

namespace {

// The values of the window that the call works with.
void TakeWindow(ImageReadCall& call, const WindowDescriptor& window, const DuplexTransferState& duplex)
{
    call.window = window;
    call.duplexBit = IsDuplexWindow(window);
    call.backOnly = (window.Get(WindowField::SetCapEx1) & WindowValue::kBackSideOnly) != 0;
    call.jpeg = IsJPEGWindow(window);
    call.sampling = window.Get(WindowField::CompressArg);
    call.fillRequested = (window.Get(WindowField::FixedLengthMark) & 0x01) != 0;
    call.rotated = (window.Get(WindowField::Rotation) & 0x01) != 0;
    call.crop = window.Get(WindowField::CropDeskew) != 0;
    call.requestedLines = window.Get(WindowField::RequestedLines);

    DWORD total = LineCountOf(window);
    if (call.rotated) {
        total = BytesPerLineOf(window);
        if (call.duplexBit) total *= 2;
        const BYTE composition = window.Get(WindowField::ImageComp);
        if (composition == WindowValue::kColour) {
            total /= 3;
        } else if (composition == WindowValue::kLineArt) {
            total *= 8;
        }
    }
    call.effectiveDuplex = call.duplexBit && (call.jpeg || !duplex.blockInterleave);
    if (call.effectiveDuplex) total /= 2;
    call.totalLines = total;
}

// The bytes of one line of the window.
DWORD BytesPerLineFromWindow(const ImageReadCall& call)
{
    if (!call.rotated) return BytesPerLineOf(call.window);
    DWORD lines = LineCountOf(call.window);
    if (call.duplexBit) lines /= 2;
    const BYTE composition = call.window.Get(WindowField::ImageComp);
    if (composition == WindowValue::kColour) return lines * 3;
    if (composition == WindowValue::kLineArt) return (lines + 7) / 8;
    return lines;
}

}  // namespace

DWORD SegmentMCUs(DWORD width, DWORD lines, BYTE sampling)
{
    DWORD mcus = lines * width / 64;
    if (sampling == 1) {
        mcus /= 4;
    } else if (sampling == 2) {
        mcus /= 2;
    }
    return mcus;
}

DWORD CPYREngineLLD::Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary)
{
    DWORD result = 0;
    FUNC_TRACE(u"Read");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"*pstActualSizeOut = %d, *pdwBoundary = %d",
                     static_cast<int>(*pstActualSizeOut), static_cast<int>(*pdwBoundary));
    *pstrMetaOut = nullptr;
    if (m_ulStatus < PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"Read failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        result = m_pImageRead->Read(pbyBufferOut, pstActualSizeOut, pstrMetaOut, pdwBoundary);
    }
    FUNC_TRACE_END();
    return result;
}

DWORD ImageReadMachine::Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary)
{
    ImageReadCall call;
    call.out = pbyBufferOut;
    call.capacity = *pstActualSizeOut;
    call.actual = pstActualSizeOut;
    call.meta = pstrMetaOut;
    call.boundary = pdwBoundary;
    DWORD result = 0;
    try {
        result = ReadSteps(call);
    } catch (const LLDError& error) {
        result = error.code;
        FailRead(call, result);
        EndBatchUnits(call, result);
    }
    return result;
}

void ImageReadMachine::StartBatch()
{
    m_Scan.sheetNumber = 1;
    m_Scan.imageNumber = 1;
    m_Scan.specialSheetCount = 0;
    for (SideReadState& side : m_Scan.side) {
        side.StartPage();
        side.lastChunkSize = 0;
    }
    m_Scan.fillingPending = false;
    m_lld.m_dwDoubleFeedRestartCode = 0;
}

DWORD ImageReadMachine::ReadSteps(ImageReadCall& call)
{
    TakeWindow(call, *m_lld.m_pSettings->GetWindowDescription(), m_Scan.duplex);

    // 2: the batch's start. A first page prepared by a call that returned
    // without data is not prepared again.
    if (m_lld.m_dwBoundary == PYRLLD_BOUNDARY_IDLE) {
        StartBatch();
        const bool prepared = m_Scan.firstPagePrepared && m_lld.m_ulStatus == PYRLLD_STATUS_SCANNING;
        m_Scan.firstPagePrepared = false;
        if (!prepared) {
            const DWORD code = m_lld.PrepareScan(1);
            if (code != 0) {
                LOG_ERROR_OF(&m_lld, u"Read failed because PrepareScan() failed");
                throw LLDError{code};
            }
        }
        call.unit0Held = true;
    }

    // 3: the page's start.
    if (m_lld.m_dwBoundary == PYRLLD_BOUNDARY_END_OF_PAGE || m_lld.m_dwBoundary == PYRLLD_BOUNDARY_IDLE) {
        const DWORD code = StartPage(call);
        if (code != 0) return code;
    }
    // The preparation may have chosen another parameter set.
    TakeWindow(call, *m_lld.m_pSettings->GetWindowDescription(), m_Scan.duplex);
    call.pathSheet = m_Scan.frontPathSheet || m_Scan.rearPathSheet;
    if (m_lld.m_dwBoundary == PYRLLD_BOUNDARY_END_OF_PAGE || m_lld.m_dwBoundary == PYRLLD_BOUNDARY_IDLE) {
        m_Scan.bytesPerLine = BytesPerLineFromWindow(call);
    }

    // 4: a new image; a driver-framed JPEG image's first call carries its
    // header only.
    if (StartImage(call)) return 0;

    // 5, 6: the side and the chunk's size.
    if (m_lld.m_dwBoundary == PYRLLD_BOUNDARY_IDLE) m_Scan.currentSide = call.backOnly ? 1 : 0;
    SizeChunk(call);

    // 7: filling instead of reading.
    if (!call.jpeg && call.fillRequested && m_Scan.fillingPending) {
        DeliverFill(call);
        DWORD result = 0;
        EndBatchUnits(call, result);
        return result;
    }

    // 8 to 10: the read. 77: the first chunk of an engine-framed image needs
    // a larger buffer; the batch's first page stays prepared.
    m_lld.m_ulStatus = PYRLLD_STATUS_SCANNING;
    m_lld.m_EngineScanner.m_dwTimeout = m_lld.m_dwReadTimeout;
    if (call.exifPatch && call.chunkSize < 1536) {
        *call.actual = 0;
        *call.boundary = m_lld.m_dwBoundary;
        if (m_lld.m_dwBoundary == PYRLLD_BOUNDARY_IDLE) m_Scan.firstPagePrepared = true;
        return LLD_RESULT_NO_DATA;
    }
    if (call.jpeg && !call.exifPatch && call.chunkSize < kJpegReadUnit + kJpegMarkerRoom) {
        // JPEG data comes in whole units with room for a marker behind them:
        // a buffer too small for one gets nothing, and the stream goes on in
        // the caller's next buffer.
        *call.actual = 0;
        *call.boundary = m_lld.m_dwBoundary;
        return LLD_RESULT_NO_DATA;
    }
    if (m_lld.m_dwDoubleFeedRestartCode != 0 && m_lld.m_dwBoundary < PYRLLD_BOUNDARY_END_OF_PAGE) {
        // The sheet stopped on a double feed has left the scanner: the side
        // it did not finish ends with what came (unit 0 is given back
        // already), and the engine's next data, which is the next sheet's,
        // is left for the batch's resumption.
        call.bytes = 0;
        call.endFlag = true;
        call.pageEnded = true;
        call.unit0Held = false;
    } else {
        ReadChunk(call);
    }

    // 11 to 14: accounting, markers, the image's end and filling's start.
    AccountChunk(call);
    AppendMarkers(call);
    if (call.endFlag) EndImage(call);
    if (call.endFlag && !call.jpeg && call.fillRequested) {
        const SideReadState& side = m_Scan.side[m_Scan.currentSide];
        const DWORD target = m_Scan.trailingDetection && call.requestedLines != 0 ? call.requestedLines
                                                                                  : call.totalLines;
        if (side.lines < target) {
            m_Scan.boundaryAfterFilling = m_lld.m_dwBoundary;
            m_lld.m_dwBoundary = PYRLLD_BOUNDARY_DATA;
            m_Scan.fillingPending = true;
            call.endFlag = false;
            if (*call.actual == 0) {
                *call.actual = call.capacity;
                if (call.effectiveDuplex && call.sideDataEnded) {
                    m_Scan.side[m_Scan.currentSide].MarkEnded(call.blankPage);
                }
                return m_lld.Read(call.out, call.actual, call.meta, call.boundary);
            }
        }
    }
    const SideReadState& side = m_Scan.side[m_Scan.currentSide];
    if (call.endFlag && m_Scan.duplex.restartMarkers) {
        call.mcu = side.segmentMCUs != 0 ? side.segmentMCUs
                                         : SegmentMCUs(call.engineWidth, call.engineLines, call.sampling);
    }
    if (call.endFlag) call.engineLines += side.segmentLines;

    // 15, 16: metadata, side switch, boundary; the feeder unit at the end.
    WriteChunkMetadata(call, m_Scan.bytesPerLine != 0 ? call.bytes / m_Scan.bytesPerLine : 0,
                       static_cast<DWORD>(*call.actual), call.endFlag);
    FinishChunk(call);
    DWORD result = 0;
    EndBatchUnits(call, result);
    return result;
}

DWORD ImageReadMachine::StartPage(ImageReadCall& call)
{
    CEngineInterface& engine = m_lld.m_EngineScanner;
    if (m_Scan.deferredError) {
        m_Scan.deferredError = false;
        throw LLDError{m_Scan.deferredCode};
    }
    if (m_lld.m_dwDoubleFeedRestartCode == 0) return 0;

    // The batch resumes after a double-feed stop.
    engine.m_dwTimeout = m_lld.m_dwNormalTimeout;
    if (m_lld.m_pSettings->HasDFD3Button()) {
        m_lld.m_bDFDResetPending = false;
        if (!SendResetDFDSelectionOfGeneration(engine)) {
            LOG_ERROR_OF(&m_lld, u"PrepareScan failed because SendResetDFDSelection() failed");
            throw LLDError{engine.m_dwLastError};
        }
    }
    BYTE media = 0;
    if (m_lld.MediaCheck(media) != 0) media = 0;
    if ((media & 0x01) == 0) {
        m_lld.m_ulStatus = PYRLLD_STATUS_LOCKED;
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
        *call.boundary = PYRLLD_BOUNDARY_IDLE;
        *call.actual = 0;
        return LLD_RESULT_FEEDER_EMPTY;
    }
    if (*call.boundary == PYRLLD_BOUNDARY_IDLE && m_lld.m_bSecondGeneration) {
        engine.m_dwTimeout = m_lld.m_dwReservationTimeout;
        if (!ReserveUnitOfGeneration(engine, 2)) {
            LOG_ERROR_OF(&m_lld, u"PrepareScan failed because ReserveUnit(2) failed");
            throw LLDError{engine.m_dwLastError};
        }
    }
    if (m_lld.m_pSettings->ImprinterParameters().bEnabled) {
        m_lld.ToggleImprinterStart(engine);
    } else {
        m_lld.m_bImprinterStarted = false;
    }
    if ((call.window.Get(WindowField::PaperHandlingFlags) & WindowValue::kDoNotRewindAfterStop) != 0) {
        m_lld.m_bUnit2Reserved = true;
    }
    const DWORD code = m_lld.PrepareScan(1);
    if (code != 0) {
        LOG_ERROR_OF(&m_lld, u"Read failed because PrepareScan() failed");
        throw LLDError{code == SCANERR_NO_DOCUMENT ? LLD_RESULT_FEEDER_EMPTY : code};
    }
    call.unit0Held = true;
    return 0;
}

void ImageReadMachine::FailRead(ImageReadCall& call, DWORD code)
{
    CEngineInterface& engine = m_lld.m_EngineScanner;
    m_lld.m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
    m_Scan.batchPageCount = 0;
    m_Scan.fillingPending = false;
    m_Scan.firstPagePrepared = false;
    *call.actual = 0;
    if (m_lld.m_ulStatus >= PYRLLD_STATUS_WARMING_UP && !call.pageEnded) {
        engine.m_dwTimeout = m_lld.m_dwLongTimeout;
        if (code == SCANERR_CANCELED) {
            engine.ReleaseScanUnits(1);
            m_lld.m_ulStatus = PYRLLD_STATUS_LOCKED;
        } else {
            engine.ReleaseScanUnits(0);
            m_lld.m_ulStatus = code == LLD_ERR_LAMP_WARMING_UP ? PYRLLD_STATUS_WARMING_UP : PYRLLD_STATUS_LOCKED;
        }
        call.unit0Held = false;
    } else {
        m_lld.m_ulStatus = code == LLD_ERR_LAMP_WARMING_UP ? PYRLLD_STATUS_WARMING_UP : PYRLLD_STATUS_LOCKED;
    }
    // A unit 0 this call reserved is given back with the failure.
    if (call.unit0Held) {
        engine.m_dwTimeout = m_lld.m_dwLongTimeout;
        ReleaseUnitOfGeneration(engine, 0);
        call.unit0Held = false;
    }
    *call.boundary = PYRLLD_BOUNDARY_IDLE;
}

void ImageReadMachine::EndBatchUnits(ImageReadCall& call, DWORD& result)
{
    if (*call.boundary != PYRLLD_BOUNDARY_IDLE || !m_lld.m_bSecondGeneration) return;
    CEngineInterface& engine = m_lld.m_EngineScanner;
    if (result == LLD_ERR_NOT_CONNECTED) {
        m_lld.m_bUnit2Reserved = false;
        return;
    }
    if ((call.window.Get(WindowField::PaperHandlingFlags) & WindowValue::kDoNotRewindAfterStop) != 0) return;
    m_lld.m_bUnit2Reserved = false;
    engine.m_dwTimeout = m_lld.m_dwLongTimeout;
    if (!engine.ReleaseScanUnits(2)) {
        result = engine.m_dwLastError;
        LOG_ERROR_OF(&m_lld, u"Read failed because ReleaseScanUnits(2) failed with %d", static_cast<int>(result));
    } else {
        m_lld.StopImprinterAfterRelease();
    }
}

void ImageReadMachine::DeferError(DWORD code)
{
    m_Scan.deferredError = true;
    m_Scan.deferredCode = code;
}
