/*
 * Lets callers run an engine operation without knowing which command generation the engine speaks.
 * Nearly every function reads m_bNewCommandSet at the call and hands its arguments to the matching
 * CEngineInterface method, whose result it returns unchanged. An operation offered only in the
 * second generation ends in NotOffered for a classic engine: no command is sent, the output
 * arguments stay as they were, and m_dwLastError tells the reason. The flag must therefore be
 * settled before the first call, since a wrong value picks the wrong command set. Nothing is
 * locked or remembered here.
 */
#include "driver/device/engine_generation_ops.h"

#include <span>

#include "driver/api/lld_result_codes.h"

namespace {

// A command the command layer does not offer in this generation.
bool NotOffered(CEngineInterface& engine)
{
    // No command runs on this path that could report an error, so the code is stored here.
    // Returning false lets the function stand directly as the classic branch of a conditional.
    engine.m_dwLastError = LLD_ERR_NOT_IMPLEMENTED;
    return false;
}

}  // namespace

bool InquiryOfGeneration(CEngineInterface& engine, EngineInquiryData& inquiry)
{
    return engine.m_bNewCommandSet ? engine.InquiryNew(inquiry) : engine.Inquiry(inquiry);
}

bool TestUnitReadyOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.TestUnitReadyNew() : engine.TestUnitReady();
}

bool ReadNVRAMOfGeneration(CEngineInterface& engine, EngineNVRAMData& nvram)
{
    return engine.m_bNewCommandSet ? engine.ReadNVRAMNew(nvram) : engine.ReadNVRAM(nvram);
}

bool ResetFirmwareOfGeneration(CEngineInterface& engine)
{
    // The counterparts have different names: a classic engine is reset through ResetUnit, not
    // through a firmware reset command.
    return engine.m_bNewCommandSet ? engine.ResetFWNew() : engine.ResetUnit();
}

bool ReserveUnitOfGeneration(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReserveUnitNew(unit) : engine.ReserveUnit(unit);
}

bool ReleaseUnitOfGeneration(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReleaseUnitNew(unit) : engine.ReleaseUnit(unit);
}

// The one function here that makes no choice: both generations go to the same method, so any
// difference between them has to be handled there.
bool ReleaseScanUnitsOfGeneration(CEngineInterface& engine, BYTE unit) { return engine.ReleaseScanUnits(unit); }

bool SendPowerSavingTimeOfGeneration(CEngineInterface& engine, WORD minutes)
{
    return engine.m_bNewCommandSet ? engine.SendPowerSavingTimeNew(minutes) : engine.SendPowerSavingTime(minutes);
}

bool SendPowerOffTimeOfGeneration(CEngineInterface& engine, WORD minutes)
{
    return engine.m_bNewCommandSet ? engine.SendPowerOffTimeNew(minutes) : engine.SendPowerOffTime(minutes);
}

bool SendERPTimeOfGeneration(CEngineInterface& engine, WORD minutes)
{
    // Unlike the power saving and power off times, this timer has no classic form, so a caller
    // that sets all three must expect this one to fail on a classic engine.
    return engine.m_bNewCommandSet ? engine.SendERPTimeNew(minutes) : NotOffered(engine);
}

bool SetWindowOfGeneration(CEngineInterface& engine, SetWindowData& block)
{
    return engine.m_bNewCommandSet ? engine.SetWindowNew(block) : engine.SetWindow(block);
}

bool SendMatrixOfGeneration(CEngineInterface& engine, const ColourMatrix& matrix)
{
    return engine.m_bNewCommandSet ? engine.SendMatrixNew(matrix) : engine.SendMatrix(matrix);
}

// Checks the view and splits it into one span for each colour before choosing the generation. All
// three tables share gamma.size, so each pointer must lead to at least that many bytes; only null
// can be detected here.
bool SendGammaTablesOfGeneration(CEngineInterface& engine, const GammaTableView& gamma)
{
    // A single missing table refuses the whole call before anything is sent, even when the size is
    // 0. The error differs from that of NotOffered, so the caller can tell a bad argument from an
    // operation that is not offered.
    if (gamma.red == nullptr || gamma.green == nullptr || gamma.blue == nullptr) {
        engine.m_dwLastError = LLD_ERR_INTERNAL;
        return false;
    }
    // The spans only point into the caller's tables and copy nothing, so the tables must stay
    // valid until the call returns.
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
    // The classic method takes a second argument, which is fixed at 0 here; a caller that needs
    // another value has to call MediaCheck itself.
    return engine.m_bNewCommandSet ? engine.MediaCheckNew(status) : engine.MediaCheck(status, 0);
}

bool ReadCalibrationFormatOfGeneration(CEngineInterface& engine, EngineCalibrationFormat& format)
{
    return engine.m_bNewCommandSet ? engine.ReadCalibrationFormatNew(format) : engine.ReadCalibrationFormat(format);
}

bool SendUltrasonicSensorsOfGeneration(CEngineInterface& engine, const UltrasonicSensorRecord& record)
{
    return engine.m_bNewCommandSet ? engine.SendControlIndividualUltrasonicSensorNew(record) : NotOffered(engine);
}

bool ReadDuplexTransferModeOfGeneration(CEngineInterface& engine, std::array<BYTE, kDuplexTransferModeLength>& reply)
{
    // The method has no New in its name, yet it is used for the second generation only. The same
    // holds for SendLCDDisplayData and GetImprInquiry below, so the suffix is no guide to the
    // generation.
    return engine.m_bNewCommandSet ? engine.ReadDuplexTransferMode(reply) : NotOffered(engine);
}

bool SendResetDFDSelectionOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.SendResetDFDSelectionNew() : NotOffered(engine);
}

bool ReadButtonStatusOfGeneration(CEngineInterface& engine, ButtonStatusRecord& status)
{
    return engine.m_bNewCommandSet ? engine.ReadButtonStatusNew(status) : engine.ReadButtonStatus(status);
}

bool SendLEDNumOfGeneration(CEngineInterface& engine, BYTE number)
{
    return engine.m_bNewCommandSet ? engine.SendLEDNumNew(number) : engine.SendLEDNum(number);
}

bool GetDFDButtonOfGeneration(CEngineInterface& engine, BYTE& state)
{
    return engine.m_bNewCommandSet ? engine.GetDFDButtonNew(state) : NotOffered(engine);
}

// The record is passed on as a modifiable reference because it is prepared in place; a caller
// should fill it afresh and not count on its content after the call.
bool SendLCDStringOfGeneration(CEngineInterface& engine, std::array<BYTE, kLCDStringRecordLength>& record)
{
    return engine.m_bNewCommandSet ? engine.SendLCDSpecifyStringDataNew(record) : NotOffered(engine);
}

// The length is that of the whole buffer, not the one announced in its header, since the payload
// is completed inside the buffer and checked against its size.
bool SendLCDDisplayOfGeneration(CEngineInterface& engine, BYTE* block, DWORD length)
{
    return engine.m_bNewCommandSet ? engine.SendLCDDisplayData(block, length) : NotOffered(engine);
}

bool ReadLCDStringInfoHeaderOfGeneration(CEngineInterface& engine, LCDStringInfoHeader& header)
{
    return engine.m_bNewCommandSet ? engine.ReadLCDStringInfoHeaderNew(header) : NotOffered(engine);
}

// The caller must size the vector first, because its size becomes the length of the request and
// nothing here grows it. Space that is only reserved does not count: after reserve(100) on an
// empty vector the length passed is still 0.
bool ReadLCDStringDataAllOfGeneration(CEngineInterface& engine, std::vector<BYTE>& strings)
{
    if (!engine.m_bNewCommandSet) return NotOffered(engine);
    return engine.ReadLCDSpecifyStringDataAllNew(strings.data(), static_cast<DWORD>(strings.size()));
}

bool GetImprInquiryOfGeneration(CEngineInterface& engine, ImprInquiryRecord& record)
{
    return engine.m_bNewCommandSet ? engine.GetImprInquiry(record) : NotOffered(engine);
}

bool GetImprInfoOfGeneration(CEngineInterface& engine, ImprInfoRecord& record)
{
    return engine.m_bNewCommandSet ? engine.GetImprInfoNew(record) : NotOffered(engine);
}

bool GetImprNVMDataOfGeneration(CEngineInterface& engine, ImprNVMDataRecord& record)
{
    return engine.m_bNewCommandSet ? engine.GetImprNVMDataNew(record) : NotOffered(engine);
}

bool ReadImprInkRemainingOfGeneration(CEngineInterface& engine, std::array<BYTE, 2>& ink)
{
    return engine.m_bNewCommandSet ? engine.ReadImprInkRemainingNew(ink) : NotOffered(engine);
}

// This and the four functions that follow each pass on a single command. No imprinter state is
// kept here, so the order of starting, enabling, disabling and stopping is up to the caller.
bool StartImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.StartImprinterNew() : NotOffered(engine);
}

bool EnableImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.EnableImprinterNew() : NotOffered(engine);
}

bool DisableImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.DisableImprinterNew() : NotOffered(engine);
}

bool StopImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.StopImprinterNew() : NotOffered(engine);
}

bool CleanImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.CleanImprinterNew() : NotOffered(engine);
}

bool ResetImprinterPageSettingOfGeneration(CEngineInterface& engine)
{
    if (!engine.m_bNewCommandSet) return NotOffered(engine);
    // Framing (0, 0, 1) and the length 8 in host order (the command turns it
    // big-endian), no flags.
    BYTE record[8] = {0, 0, 1, 8, 0, 0, 0, 0};
    // The record is a local built anew for every call, because the command converts the length
    // inside the buffer it is given; a shared record would be converted a second time by the next
    // call. The 8 in it equals sizeof record, so the announced length and the buffer agree, and
    // both must change together.
    return engine.SetImprPageSettingNew(record, sizeof record);
}
