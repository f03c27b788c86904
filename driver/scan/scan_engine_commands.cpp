/*
 * Sends each scan command through the engine object in the generation its m_bNewCommandSet flag
 * names. The flag is read anew on every call, so nothing is remembered here and a change of
 * generation takes effect with the next command. Commands with a twin pick one of two engine
 * methods; those without one go through NotOffered when the flag is off. Success is passed on as
 * the engine reports it, and the reason for a failure stays in the engine's m_dwLastError.
 */
#include "driver/scan/scan_engine_commands.h"

#include <span>

#include "driver/lld_result_codes.h"

namespace {

// No engine method runs in this case, so the error code has to be set here; otherwise the caller
// would read the code of some earlier command.
bool NotOffered(CEngineInterface& engine)
{
    engine.m_dwLastError = LLD_ERR_NOT_IMPLEMENTED;
    return false;
}

}  // namespace

bool SetWindowOfGeneration(CEngineInterface& engine, SetWindowData& block)
{
    return engine.m_bNewCommandSet ? engine.SetWindowNew(block) : engine.SetWindow(block);
}

bool SendMatrixOfGeneration(CEngineInterface& engine, const ColourMatrix& matrix)
{
    return engine.m_bNewCommandSet ? engine.SendMatrixNew(matrix) : engine.SendMatrix(matrix);
}

bool SendGammaTablesOfGeneration(CEngineInterface& engine, const GammaTableView& gamma)
{
    // One missing table fails the whole call before anything is sent, so the engine never gets
    // only part of the colours. The error code is set here because no command runs to set it.
    if (gamma.red == nullptr || gamma.green == nullptr || gamma.blue == nullptr) {
        engine.m_dwLastError = LLD_ERR_INTERNAL;
        return false;
    }
    // The spans only view the caller's tables, which must stay valid during the call. All three
    // share one size, so each table must hold at least gamma.size bytes.
    const std::span<const BYTE> red(gamma.red, gamma.size);
    const std::span<const BYTE> green(gamma.green, gamma.size);
    const std::span<const BYTE> blue(gamma.blue, gamma.size);
    return engine.m_bNewCommandSet ? engine.SendGammaTablesNew(red, green, blue, gamma.size)
                                   : engine.SendGammaTables(red, green, blue, gamma.size);
}

bool SendTruncLenOfGeneration(CEngineInterface& engine, bool bFlag, DWORD dwLength)
{
    return engine.m_bNewCommandSet ? engine.SendTruncLenNew(bFlag, dwLength) : engine.SendTruncLen(bFlag, dwLength);
}

bool SendJPEGTablesOfGeneration(CEngineInterface& engine, const JPEGQuantizationTables& tables)
{
    return engine.m_bNewCommandSet ? engine.SendJPEGQuantizationTablesNew(tables)
                                   : engine.SendJPEGQuantizationTables(tables);
}

bool ReadLampStatusOfGeneration(CEngineInterface& engine, BYTE& status)
{
    return engine.m_bNewCommandSet ? engine.ReadLampStatusNew(status) : engine.ReadLampStatus(status);
}

bool MediaCheckOfGeneration(CEngineInterface& engine, BYTE& status)
{
    // The classic command takes a second argument, which is 0 here; the newer one has none.
    return engine.m_bNewCommandSet ? engine.MediaCheckNew(status) : engine.MediaCheck(status, 0);
}

bool ReadCalibrationFormatOfGeneration(CEngineInterface& engine, EngineCalibrationFormat& format)
{
    return engine.m_bNewCommandSet ? engine.ReadCalibrationFormatNew(format) : engine.ReadCalibrationFormat(format);
}

bool ScanReserveUnit(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReserveUnitNew(unit) : engine.ReserveUnit(unit);
}

bool ScanReleaseUnit(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReleaseUnitNew(unit) : engine.ReleaseUnit(unit);
}

bool ScanResetFirmware(CEngineInterface& engine)
{
    // The classic twin goes by another name, ResetUnit.
    return engine.m_bNewCommandSet ? engine.ResetFWNew() : engine.ResetUnit();
}

bool ScanSendResetDFDSelection(CEngineInterface& engine)
{
    // The conditional evaluates only one side, so the error code is touched only when the command
    // is not offered.
    return engine.m_bNewCommandSet ? engine.SendResetDFDSelectionNew() : NotOffered(engine);
}

bool ScanSendUltrasonicSensors(CEngineInterface& engine, const UltrasonicSensorRecord& record)
{
    return engine.m_bNewCommandSet ? engine.SendControlIndividualUltrasonicSensorNew(record) : NotOffered(engine);
}

bool ScanReadDuplexTransferMode(CEngineInterface& engine, std::array<BYTE, kDuplexTransferModeLength>& reply)
{
    // The engine method has no New suffix, yet it is called only for the second generation.
    // Otherwise the reply is left as the caller passed it.
    return engine.m_bNewCommandSet ? engine.ReadDuplexTransferMode(reply) : NotOffered(engine);
}

bool ImprinterStart(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.StartImprinterNew() : NotOffered(engine);
}

bool ImprinterEnable(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.EnableImprinterNew() : NotOffered(engine);
}

bool ImprinterDisable(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.DisableImprinterNew() : NotOffered(engine);
}

bool ImprinterStop(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.StopImprinterNew() : NotOffered(engine);
}

bool ImprinterClean(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.CleanImprinterNew() : NotOffered(engine);
}

bool ImprinterResetPageSetting(CEngineInterface& engine)
{
    // Tested up front, so no record is built for a generation that cannot take it.
    if (!engine.m_bNewCommandSet) return NotOffered(engine);
    // Framing (0, 0, 1) and the length 8 in host order (the command turns it
    // big-endian), no flags.
    BYTE record[8] = {0, 0, 1, 8, 0, 0, 0, 0};
    // The record is a true array here, so sizeof gives its 8 bytes and not the size of a pointer.
    return engine.SetImprPageSettingNew(record, sizeof record);
}
