// The end of an image: the boundary it gives, the end of the page (the scan
// unit given back, the imprinter's page setting), and the next sheet's
// media check and preparation. Failures found while preparing the next
// sheet are put off to the next call, so the page just read is delivered.
#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_call.h"
#include "driver/scan/image_read_machine.h"

namespace {

// The media conditions found after a page that fail the next call.
bool IsDeferredMediaCondition(DWORD code, bool secondGeneration, BYTE media)
{
    if (code == SCANERR_MULTIFEED) return true;
    return secondGeneration && (media & 0x01) != 0 &&
           (code == SCANERR_PAPER_JAM || code == SCANERR_ITEM_JAMMED || code == SCANERR_MISFEED);
}

}  // namespace

void ImageReadMachine::EndImage(ImageReadCall& call)
{
    CEngineInterface& engine = m_lld.m_EngineScanner;
    bool pageEnd = true;
    if (call.effectiveDuplex) {
        if (!call.jpeg && !engine.m_bNewCommandSet) {
            pageEnd = m_Scan.currentSide == 1;
        } else {
            pageEnd = m_Scan.side[m_Scan.currentSide ^ 1].ended;
        }
    }
    if (!pageEnd) {
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_END_OF_SIDE;
        return;
    }

    m_Scan.side[0].ended = m_Scan.side[1].ended = false;
    if (m_Scan.frontPathSheet || m_Scan.rearPathSheet) ++m_Scan.specialSheetCount;
    m_lld.m_dwBoundary = PYRLLD_BOUNDARY_END_OF_PAGE;
    const bool unit0Released = call.pageEnded;
    call.pageEnded = true;
    const ImprinterParam& imprinter = m_lld.m_pSettings->ImprinterParameters();
    if (imprinter.bEnabled && m_lld.m_bImprinterStarted && !imprinter.bSinglePage) {
        DisableImprinterOfGeneration(engine);
        StopImprinterOfGeneration(engine);
        ResetImprinterPageSettingOfGeneration(engine);
        m_lld.m_bImprinterStarted = false;
        m_lld.m_bImprinterRunning = false;
    }
    // A double-feed stop gave unit 0 back already.
    if (!unit0Released) {
        engine.m_dwTimeout = m_lld.m_dwLongTimeout;
        if (!ReleaseUnitOfGeneration(engine, 0)) {
            const DWORD code = engine.m_dwLastError;
            if (code == SCANERR_MULTIFEED &&
                (call.window.Get(WindowField::MFDenable) & WindowValue::kStopAndContinue) != 0) {
                m_lld.m_dwDoubleFeedRestartCode = kDoubleFeedStop;
                ReleaseUnitOfGeneration(engine, 2);
                m_lld.m_bUnit2Reserved = false;
                m_Scan.unit2Pending = true;
                m_lld.m_bDFDResetPending = true;
                m_lld.StopImprinterAfterRelease();
            } else {
                LOG_ERROR_OF(&m_lld, u"Read failed because ReleaseUnit() failed");
                throw LLDError{code != 0 ? code : LLD_ERR_INTERNAL};
            }
        }
        call.unit0Held = false;
    }
    ++m_Scan.batchPageCount;
    PrepareNextSheet(call);
}

void ImageReadMachine::PrepareNextSheet(ImageReadCall& call)
{
    CScannerSettings_Engine& settings = *m_lld.m_pSettings;
    BYTE media = 1;
    const bool sheetFeeder = (call.window.Get(WindowField::ADF) & WindowValue::kSheetFeeder) != 0;
    if (m_lld.m_dwDoubleFeedRestartCode == 0 && sheetFeeder) {
        m_lld.m_EngineScanner.m_dwTimeout = m_lld.m_dwNormalTimeout;
        media = 0;
        const DWORD code = m_lld.MediaCheck(media);
        if (code == SCANERR_NO_DOCUMENT) {
            // An empty feeder ends the batch below.
            media = 0;
        } else if (code != 0) {
            if (!IsDeferredMediaCondition(code, m_lld.m_bSecondGeneration, media)) {
                LOG_ERROR_OF(&m_lld, u"PrepareScan failed because MediaCheck() failed");
            }
            DeferError(code);
        }
        if ((media & 0x01) == 0) m_Scan.batchPageCount = 0;
    }

    if (m_Scan.sheetNumber == 1 && settings.IsBackSetValid() && !settings.HasTwoSourceTypes()) {
        if (settings.IsThirdSetValid()) {
            settings.SetThirdSetSelected(true);
            settings.SetBackSideSelected(false);
        } else {
            settings.SetBackSideSelected(settings.IsBackSetValid());
        }
    }

    if (call.window.Get(WindowField::PagesPerJob) != 0) {
        m_lld.m_ulStatus = PYRLLD_STATUS_LOCKED;
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
        return;
    }
    DWORD code = 0;
    if (m_lld.m_dwDoubleFeedRestartCode == 0) code = m_lld.PrepareScan(media);
    m_lld.m_dwBoundary = PYRLLD_BOUNDARY_END_OF_PAGE;
    if (code == 0) {
        if (m_lld.m_dwDoubleFeedRestartCode == 0) call.unit0Held = true;
    } else if (code == SCANERR_NO_DOCUMENT) {
        // The feeder ran empty: the batch ends with this page.
        m_lld.m_ulStatus = PYRLLD_STATUS_LOCKED;
        m_lld.m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
    } else {
        if (!IsDeferredMediaCondition(code, m_lld.m_bSecondGeneration, 0x01)) {
            LOG_ERROR_OF(&m_lld, u"Read failed because PrepareScan() failed");
        }
        // The page just read is delivered; the next call fails.
        if (!m_Scan.deferredError) DeferError(code);
    }
}
