// The window, its tables and the imprinter job as the scan preparation
// sends them, the engine's duplex transfer mode, and the quantisation
// tables of a JPEG window.
#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/imprinter/imprinter_job_plan.h"
#include "driver/imprinter/imprinter_job_send.h"
#include "driver/jpeg/jpeg_quantization.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/image_read_machine.h"

namespace {

// Goes out in each JPEG window sent, in place of the quality asked for, which takes effect through
// the quantisation tables instead.
constexpr BYTE kJPEGQualitySent = 128;

}  // namespace

// Builds both tables of the pair for the given scale, whatever the name says, and sends them in
// one command. The pair in out is filled even when the send fails, so the result has to be checked
// before it is kept.
bool CPYREngineLLD::ChrominanceQuantizationTable(int scale, QuantizationTablePair& out)
{
    BuildQuantizationTables(scale, out);
    JPEGQuantizationTables tables{};
    std::copy(out.begin(), out.end(), tables.begin());
    return SendJPEGTablesOfGeneration(m_EngineScanner, tables);
}

// Serves the pair that PrepareWindowAndTables stored after its last successful table send, so it
// follows the last JPEG window and not the current settings.
DWORD CPYREngineLLD::GetLuminanceQuantizationTable(const BYTE** table)
{
    return m_pImageRead->State().quantizationTables.GetLuminance(table);
}

DWORD CPYREngineLLD::GetChrominanceQuantizationTable(const BYTE** table)
{
    return m_pImageRead->State().quantizationTables.GetChrominance(table);
}

void CPYREngineLLD::AdjustWindowBlock(SetWindowData&) {}

// Byte 4 of the engine's reply picks the mode. A value without a case, such as 1, leaves the three
// flags as they were, while blockSize has already gone back to 1. Mode 3 leaves sidesAlternate
// alone.
void CPYREngineLLD::ApplyDuplexTransferMode(const std::array<BYTE, kDuplexTransferModeLength>& reply)
{
    // The block size has a member of its own: the line alignments stay as
    // the model set them.
    DuplexTransferState& duplex = m_pImageRead->State().duplex;
    duplex.blockSize = 1;
    switch (reply[4]) {
    case 0:
        duplex.sidesAlternate = true;
        duplex.restartMarkers = false;
        duplex.blockInterleave = false;
        break;
    case 3:
        duplex.restartMarkers = false;
        duplex.blockInterleave = true;
        // Low byte first: reply[5] = 0x10 and reply[6] = 0x01 give 0x0110, which is 272 lines. A
        // reported 0 becomes 1, so a block is never empty.
        duplex.blockSize = static_cast<DWORD>(reply[5] | (reply[6] << 8));
        if (duplex.blockSize == 0) duplex.blockSize = 1;
        break;
    case 5:
        duplex.sidesAlternate = false;
        duplex.restartMarkers = false;
        duplex.blockInterleave = false;
        break;
    case 6:
        duplex.sidesAlternate = true;
        duplex.restartMarkers = true;
        duplex.blockInterleave = false;
        break;
    case 7:
        duplex.sidesAlternate = true;
        duplex.restartMarkers = false;
        duplex.blockInterleave = false;
        break;
    default: break;
    }
}

// Edits the caller's block in place and throws an LLDError at the first checked command that
// fails, which PrepareScan turns into its result. The window part may be skipped on a following
// page, but the calibration read runs on each page.
void CPYREngineLLD::PrepareWindowAndTables(SetWindowData& block, bool firstPage, bool resumption, bool& sendTables)
{
    CScannerSettings_Engine& settings = *m_pSettings;
    CEngineInterface& engine = m_EngineScanner;
    const EngineInquiryData& inquiry = settings.InquiryData();
    auto fail = [&](const char16_t* text) -> LLDError {
        LOG_ERROR_MSG(u"%s", text);
        return LLDError{engine.m_dwLastError != 0 ? engine.m_dwLastError : LLD_ERR_INTERNAL};
    };

    // 12: an engine that keeps its window between pages gets it only at the
    // first page and after a double-feed stop.
    const bool keepsWindow = (inquiry.Get(InquiryField::AbilityEx1) & 0x02) != 0;
    if (firstPage || !keepsWindow || resumption) {
        const bool engineRaster = (inquiry.Get(InquiryField::AbilityEx6) & 0x02) != 0;
        const bool sheetFeeder = (block.Desc.Get(WindowField::ADF) & WindowValue::kSheetFeeder) != 0;
        block.Desc.Set(WindowField::BackgroundLines, engineRaster && sheetFeeder ? 1 : 0);

        const bool jpeg = IsJPEGWindow(block.Desc);
        int scale = 0;
        if (jpeg) {
            // The quality asked for has to be turned into the table scale before the next line
            // overwrites it; afterwards the scale would come from 128 for every image.
            scale = JpegTableScale(block.Desc.Get(WindowField::JPEGQuality));
            block.Desc.Set(WindowField::JPEGQuality, kJPEGQualitySent);
        }
        AdjustWindowBlock(block);

        engine.m_dwTimeout = m_dwNormalTimeout;
        if (engine.m_bUltrasonicControlSupported) {
            UltrasonicSensorRecord record;
            // The left sensor goes to bit 0 and the centre one to bit 8: both on give 0x0101, the
            // centre alone 0x0100. The right sensor has a byte of its own.
            record.wValue =
                static_cast<WORD>((settings.DFDSensorLeft() ? 1 : 0) | ((settings.DFDSensorCenter() ? 1 : 0) << 8));
            record.byValue = settings.DFDSensorRight() ? 1 : 0;
            if (!SendUltrasonicSensorsOfGeneration(engine, record)) {
                throw fail(u"PrepareScan failed because SendControlIndividualUltrasonicSensor() failed");
            }
        }
        if (engine.m_bAbilityFlag1 && settings.StapleDetection()) block.Desc.OrBits(WindowField::MFDenable, 0x02);

        if (engine.m_bHasImprinter && settings.ImprinterParameters().bEnabled) {
            // Cleaning comes before the job and the start after it, so the job has been sent by
            // the time ToggleImprinterStart gives its commands.
            if (settings.ImprinterParameters().bCleaning && engine.m_bNewCommandSet) CleanImprinterOfGeneration(engine);
            SendImprinterJob(engine, PlanImprinterJob(settings.ImprinterParameters()), m_bSecondGeneration);
            ToggleImprinterStart(engine);
        }

        if (!SetWindowOfGeneration(engine, block)) throw fail(u"PrepareScan failed because SetWindow() failed");

        if (jpeg) {
            QuantizationTablePair tables{};
            if (!ChrominanceQuantizationTable(scale, tables)) {
                throw fail(u"PrepareScan failed because ChrominanceQuantizationTable() failed");
            }
            // Stored only after the engine has taken the tables; on a failure the store keeps the
            // earlier pair for the header writer and the two getters.
            m_pImageRead->State().quantizationTables.Store(tables);
        }

        if (m_bSecondGeneration) {
            // The mode is read anew after each window sent; a page that skips the window goes on
            // with the state from the last reply.
            std::array<BYTE, kDuplexTransferModeLength> reply{};
            if (!ReadDuplexTransferModeOfGeneration(engine, reply)) {
                throw fail(u"PrepareScan failed because ReadDuplexTransferMode() failed");
            }
            ApplyDuplexTransferMode(reply);
        }
    }

    // 13: the calibration format (read, not used further).
    engine.m_dwTimeout = m_dwNormalTimeout;
    EngineCalibrationFormat format;
    // A failed read ends the preparation even though the format itself is not used.
    if (!ReadCalibrationFormatOfGeneration(engine, format)) {
        throw fail(u"PrepareScan failed because ReadCalibrationFormat() failed");
    }

    // 14: the colour matrix.
    const ColourMatrix matrix = settings.IsThirdSetSelected() ? settings.ThirdMatrix() : settings.GetMartix();
    const bool sendsMatrix = (inquiry.Get(InquiryField::AbilityEx3) & 0x10) != 0;
    if (sendsMatrix) {
        engine.m_dwTimeout = m_dwShortTimeout;
        if (!SendMatrixOfGeneration(engine, matrix)) throw fail(u"PrepareScan failed because SendMatrix() failed");
    }

    // 15: gamma tables and truncation lengths, then the matrix again.
    if (sendTables) {
        engine.m_dwTimeout = m_dwShortTimeout;
        if (!SendGammaTablesOfGeneration(engine, settings.GetGammaTable())) {
            throw fail(u"PrepareScan failed because SendGammaTables() failed");
        }
        if ((inquiry.Get(InquiryField::AbilityEx5) & 0x04) != 0) {
            const auto truncation = settings.TruncationInUse();
            // The second length is cut to 16 bits, so 0x12345 goes out as 0x2345, while the first
            // is sent whole.
            if (!SendTruncLenOfGeneration(engine, false, static_cast<DWORD>(truncation.second) & 0xFFFF)) {
                throw fail(u"PrepareScan failed because SendTruncLen(false) failed");
            }
            if (!SendTruncLenOfGeneration(engine, true, static_cast<DWORD>(truncation.first))) {
                throw fail(u"PrepareScan failed because SendTruncLen(true) failed");
            }
        }
        // A page with tables therefore sends the same matrix twice, a page without them once.
        if (sendsMatrix && !SendMatrixOfGeneration(engine, matrix)) {
            throw fail(u"PrepareScan failed because SendMatrix() failed");
        }
    }
}
