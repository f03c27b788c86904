// The per-page set-up of the scanner engine: readiness, feeder and lamp,
// the feeder unit, the choice of parameter set, the window key that decides
// a background refresh, and the scan unit.
#include <algorithm>

#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_machine.h"
#include "driver/session/process_session_state.h"

namespace {

constexpr DWORD kAdfCable = 75;

}  // namespace

// Runs PrepareScanSteps and turns an LLDError thrown below it into the returned code. Other
// exception types are not caught here and pass on to the caller.
DWORD CPYREngineLLD::PrepareScan(BYTE bMediaCheck)
{
    DWORD result = 0;
    FUNC_TRACE(u"PrepareScan");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"bMediaCheck = %d", static_cast<int>(bMediaCheck));
    try {
        result = PrepareScanSteps(bMediaCheck);
    } catch (const LLDError& error) {
        result = error.code;
    }
    FUNC_TRACE_END();
    return result;
}

// Both flags are cleared even when no command is sent, so the next batch starts from a known
// state. The engine is told to disable and stop only if the settings enable the imprinter and one
// of the flags is set.
void CPYREngineLLD::StopImprinterAfterRelease()
{
    if (m_pSettings->ImprinterParameters().bEnabled && (m_bImprinterStarted || m_bImprinterRunning)) {
        DisableImprinterOfGeneration(m_EngineScanner);
        StopImprinterOfGeneration(m_EngineScanner);
    }
    m_bImprinterStarted = false;
    m_bImprinterRunning = false;
}

// Works as a toggle: one call starts, the next only clears m_bImprinterStarted and sends nothing.
// PrepareScanSteps clears the flag at a first page, so a batch's first window takes the starting
// branch. Without the new command set only the flag changes.
void CPYREngineLLD::ToggleImprinterStart(CEngineInterface& engine)
{
    if (m_bImprinterStarted) {
        m_bImprinterStarted = false;
        return;
    }
    if (engine.m_bNewCommandSet) {
        StartImprinterOfGeneration(engine);
        EnableImprinterOfGeneration(engine);
        m_bImprinterRunning = true;
    }
    m_bImprinterStarted = true;
}

DWORD CPYREngineLLD::PrepareScanSteps(BYTE bMediaCheck)
{
    CScannerSettings_Engine& settings = *m_pSettings;
    CEngineInterface& engine = m_EngineScanner;
    ScanReadState& scan = m_pImageRead->State();
    const EngineInquiryData& inquiry = settings.InquiryData();
    // Logs and builds the error but does not throw it, so each use needs its own throw. A code of
    // 0 becomes LLD_ERR_INTERNAL, since a failed command that left m_dwLastError at 0 would
    // otherwise be returned as success.
    auto fail = [&](const char16_t* text, DWORD code) -> LLDError {
        LOG_ERROR_MSG(u"%s", text);
        return LLDError{code != 0 ? code : LLD_ERR_INTERNAL};
    };

    // 1, 2: a resumption after a double-feed stop, the first page.
    const bool resumption = m_dwDoubleFeedRestartCode != 0;
    // Cleared as soon as it is read, so one stop makes just one call a resumption, even if a later
    // step fails.
    m_dwDoubleFeedRestartCode = 0;
    DWORD boundary = m_dwBoundary;
    bool firstPage = boundary == PYRLLD_BOUNDARY_IDLE;
    if (firstPage) {
        ClearButtonLatch();
        settings.SetBackSideSelected(false);
        settings.SetThirdSetSelected(false);
        // Reset and decided only at a first page, so the following pages of the batch keep the
        // choice made in step 4.
        scan.trailingDetection = false;
        m_bImprinterStarted = false;
    }

    // 3: the block.
    const WORD descriptorLength = DescriptorLengthOf(m_dwWindowFormat);
    SetWindowData block = MakeSetWindowData(*settings.GetWindowDescription(), descriptorLength);
    block.Desc.Set(WindowField::FixedLengthMark, 0);
    // Has to follow a change of the selected parameter set. It drops every earlier edit to
    // block.Desc, which is why the mark is cleared again and why the single-sheet edits of step 9
    // come after its first use.
    auto freshCopy = [&] {
        block.Desc = *settings.GetWindowDescription();
        block.Desc.Set(WindowField::FixedLengthMark, 0);
    };

    // 4: trailing detection for a raw batch whose length is not cut by the
    // engine.
    if (firstPage && m_bTrailingBackground && !IsJPEGWindow(block.Desc) &&
        settings.TruncationInUse() == CScannerSettings_Engine::TruncationPair{}) {
        scan.trailingDetection = true;
    }

    // 5: readiness; a double feed still reported is tolerated.
    DWORD result = 0;
    if (!resumption) {
        engine.m_dwTimeout = m_dwShortTimeout;
        result = engine.WaitForUnitReady();
        if (result != 0 && result != SCANERR_MULTIFEED) {
            throw fail(u"PrepareScan failed because WaitForUnitReady() failed", result);
        }
    }

    // 6: the feeder.
    BYTE media = bMediaCheck;
    const bool sheetFeeder = (block.Desc.Get(WindowField::ADF) & WindowValue::kSheetFeeder) != 0;
    if (sheetFeeder) {
        engine.m_dwTimeout = m_dwNormalTimeout;
        if (settings.HasDFD3Button() && m_bDFDResetPending) {
            m_bDFDResetPending = false;
            if (!SendResetDFDSelectionOfGeneration(engine)) {
                throw fail(u"PrepareScan failed because SendResetDFDSelection() failed", engine.m_dwLastError);
            }
        }
        if (bMediaCheck != 0) {
            result = MediaCheck(media);
            // A feeder cable that reports nothing is an empty feeder.
            if (result == kAdfCable) {
                result = 0;
                media = 0;
            }
            if (result != 0) throw fail(u"PrepareScan failed because MediaCheck() failed", result);
        }
        // Only a first page may go on with an empty feeder. With bMediaCheck 0 nothing is asked
        // and media stays 0, so this condition alone then decides.
        const bool emptyAllowed = firstPage && settings.HasTwoSourceTypes() && settings.IsBackSetValid();
        if ((media & 0x01) == 0 && !emptyAllowed) {
            scan.batchPageCount = 0;
            throw fail(u"PrepareScan failed because ADF is empty", SCANERR_NO_DOCUMENT);
        }
        if (settings.HasTwoSourceTypes()) {
            scan.frontPathSheet = (media & 0x01) != 0;
            scan.rearPathSheet = false;
        } else {
            // Bits 0x30 of media tell the path: 0x21 marks a front-path sheet, 0x11 a rear-path
            // sheet, 0x01 and 0x31 neither. The page count must still be 0, so only the batch's
            // first sheet can be marked.
            scan.frontPathSheet = (media & 0x30) == 0x20 && scan.batchPageCount == 0;
            scan.rearPathSheet = (media & 0x30) == 0x10 && scan.batchPageCount == 0;
        }
    }

    // 7: the lamp.
    if (firstPage) {
        engine.m_dwTimeout = m_dwNormalTimeout;
        if ((inquiry.Get(InquiryField::AbilityEx1) & 0x80) != 0 && !engine.m_bNewCommandSet) {
            if (!engine.LampControl(true)) {
                throw fail(u"PrepareScan failed because LampControl() failed", engine.m_dwLastError);
            }
        }
        BYTE lamp = 0;
        if (!ReadLampStatusOfGeneration(engine, lamp)) {
            throw fail(u"PrepareScan failed because ReadLampStatus() failed", engine.m_dwLastError);
        }
        // Status 1 alone lets the preparation go on; 0 and 2 count as warming up, and any other
        // value, such as 3, gives code 42. Unit 2 is reserved later, so leaving here adds no
        // reservation.
        if (lamp == 0 || lamp == 2)
            throw fail(u"PrepareScan failed because lamp is warming up", LLD_ERR_LAMP_WARMING_UP);
        if (lamp != 1) {
            LOG_ERROR_MSG(u"PrepareScan failed because ReadLampStatus returned byStatus = %d", static_cast<int>(lamp));
            throw LLDError{42};  // SCANERR_LAMP_FAILURE_2
        }
    }

    // 8: the feeder unit and the image-processing record.
    if (m_bSecondGeneration) {
        if (firstPage || scan.unit2Pending) {
            scan.unit2Pending = false;
            // A unit that is still reserved is not reserved twice. The flag is set only once the
            // engine has accepted the command.
            if (!m_bUnit2Reserved) {
                engine.m_dwTimeout = m_dwReservationTimeout;
                if (!ReserveUnitOfGeneration(engine, 2)) {
                    throw fail(u"PrepareScan failed because ReserveUnit() failed", engine.m_dwLastError);
                }
                m_bUnit2Reserved = true;
            }
        }
        const auto model = inquiry.Get(InquiryField::Model160);
        if (std::any_of(model.begin(), model.end(), [](BYTE b) { return b != 0; })) {
            ImageProcessingRecord record{};
            // Record byte i is taken from window byte field 71 + i, so record[3] comes from field
            // 74.
            for (size_t i = 0; i < record.size(); ++i) record[i] = block.Desc.Get(ByteField{71 + i});
            engine.m_dwTimeout = m_dwNormalTimeout;
            if (!engine.SendIPNew(record)) {
                throw fail(u"PrepareScan failed because SendIP() failed", engine.m_dwLastError);
            }
        }
    }

    // 9: the parameter set, and a special sheet fed as a single sheet: only
    // this page's window copy asks for it, the batch goes on with the
    // sheets that follow.
    if (settings.IsThirdSetValid() && scan.rearPathSheet) {
        settings.SetBackSideSelected(settings.IsBackSetValid());
        freshCopy();
    }
    const bool pathSheet = scan.frontPathSheet || scan.rearPathSheet;
    if (firstPage && pathSheet && !settings.HasTwoSourceTypes()) {
        BYTE cap = block.Desc.Get(WindowField::SetCapEx1);
        // A capability with neither flag gains kBackSideOnly, one with kBackSideOnly loses it, and
        // plain duplex stays as it is. Clearing continuous feeding and asking for one page per job
        // then limits the job to this sheet.
        if ((cap & (WindowValue::kDuplex | WindowValue::kBackSideOnly)) == 0) {
            cap |= WindowValue::kBackSideOnly;
        } else if ((cap & WindowValue::kBackSideOnly) != 0) {
            cap &= static_cast<BYTE>(~WindowValue::kBackSideOnly);
        }
        cap &= static_cast<BYTE>(~WindowValue::kContinuousFeeding);
        block.Desc.Set(WindowField::SetCapEx1, cap);
        block.Desc.Set(WindowField::PagesPerJob, 1);
    }
    // Two cases change the set: a first page without a path sheet, and a page after at least one
    // counted page when there are not two source types. A valid third set wins over the back set.
    if ((firstPage && settings.IsBackSetValid() && !pathSheet) ||
        (boundary == PYRLLD_BOUNDARY_END_OF_PAGE && settings.IsBackSetValid() && scan.batchPageCount != 0 &&
         !settings.HasTwoSourceTypes())) {
        if (settings.IsThirdSetValid()) {
            settings.SetThirdSetSelected(true);
            settings.SetBackSideSelected(false);
        } else {
            settings.SetBackSideSelected(settings.IsBackSetValid());
        }
        freshCopy();
    }

    // 10: a following page whose window differs from the first page's
    // starts over as a first page.
    const DWORD xRes = block.Desc.Get(WindowField::XRes);
    const BYTE composition = block.Desc.Get(WindowField::ImageComp);
    // The key is read after step 9, so it describes the window this page will use, single-sheet
    // edits included. Of SetCapEx1 only the bits in 0x98 count; a change in the others does not
    // make the key differ.
    const BYTE capability = static_cast<BYTE>(block.Desc.Get(WindowField::SetCapEx1) & 0x98);
    const bool keyChanged = xRes != m_dwPreviousResolution || composition != m_byPreviousComposition ||
                            capability != m_byPreviousCapability;
    // Only a page with exactly one counted page before it can start over, for example when that
    // page had XRes 200 and this one asks for 300.
    if (boundary == PYRLLD_BOUNDARY_END_OF_PAGE && (media & 0x30) == 0x20 && scan.batchPageCount == 1 && keyChanged) {
        engine.m_dwTimeout = m_dwNormalTimeout;
        if (!ResetFirmwareOfGeneration(engine)) {
            throw fail(u"PrepareScan failed because ResetUnit() failed", engine.m_dwLastError);
        }
        engine.m_dwTimeout = m_dwLongTimeout;
        if (!ReleaseUnitOfGeneration(engine, 0)) {
            throw fail(u"PrepareScan failed because ReleaseUnit() failed", engine.m_dwLastError);
        }
        if (m_bSecondGeneration) {
            m_bUnit2Reserved = false;
            if (!ReleaseUnitOfGeneration(engine, 2)) {
                LOG_ERROR_MSG(u"PrepareScan failed because ReleaseUnit() failed");
                return engine.m_dwLastError;
            }
            StopImprinterAfterRelease();
        }
        boundary = PYRLLD_BOUNDARY_IDLE;
        // From here on the page is handled as the start of a batch. The first-page steps above,
        // such as the lamp check, are not run again.
        firstPage = true;
    }

    // 11: the driver-scanned background, when the window changed.
    const bool engineRaster = (inquiry.Get(InquiryField::AbilityEx6) & 0x02) != 0;
    if (firstPage && !engineRaster && !resumption && keyChanged) {
        result = RefreshBackground(settings, block.Desc, false);
        if (result != 0) throw fail(u"PrepareScan failed because ReadBackground() failed", result);
    }
    // Stored only after the refresh has succeeded: if it fails, the old key stays and the next
    // first page with this window still sees a change.
    m_dwPreviousResolution = xRes;
    m_byPreviousComposition = composition;
    m_byPreviousCapability = capability;

    // 12 to 17: window, tables and job; calibration format, matrix, gamma,
    // truncation lengths and the engine's background.
    bool sendTables = firstPage || resumption;
    PrepareWindowAndTables(block, firstPage, resumption, sendTables);
    if (firstPage && engineRaster) {
        // Has to come after PrepareWindowAndTables, which sets the window's BackgroundLines for an
        // engine with its own raster. Unlike step 11 this runs whether or not the key changed.
        const DWORD code = RefreshBackground(settings, block.Desc, true);
        if (code != 0) throw fail(u"PrepareScan failed because ReadBackground() failed", code);
    }

    // 18: the scan unit.
    engine.m_dwTimeout = m_dwReservationTimeout;
    if (!ReserveUnitOfGeneration(engine, 0)) {
        throw fail(u"PrepareScan failed because ReserveUnit() failed", engine.m_dwLastError);
    }

    // 19: the classic generation starts here, the second at the first read.
    if (!engine.m_bNewCommandSet) {
        engine.m_dwTimeout = m_dwNormalTimeout;
        if (!engine.Scan()) {
            // The code is saved before the units are released, so that the release commands cannot
            // replace the error of Scan() with their own.
            const DWORD code = engine.m_dwLastError;
            engine.m_dwTimeout = m_dwLongTimeout;
            ReleaseUnitOfGeneration(engine, 0);
            if (m_bSecondGeneration) {
                m_bUnit2Reserved = false;
                if (ReleaseUnitOfGeneration(engine, 2)) StopImprinterAfterRelease();
                m_bImprinterStarted = false;
            }
            throw fail(u"PrepareScan failed because Scan() failed", code);
        }
    }
    return result;
}
