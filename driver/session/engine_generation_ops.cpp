/*
 * Picks, for one command at a time, the operation that fits the engine's current m_bNewCommandSet,
 * which OpenScanner sets before the device is opened. The flag is read afresh on each call and
 * nothing is kept here, so a change of it takes effect with the next command. Session code such as
 * LockScanner's counterpart UnlockScanner sets the engine's m_dwTimeout first, then calls in here
 * and reads m_dwLastError after a false. Commands without a classic twin end in NotOffered, which
 * sends nothing.
 */
#include "driver/session/engine_generation_ops.h"

#include "driver/lld_result_codes.h"

namespace {

// A command the command layer does not offer in this generation.
bool NotOffered(CEngineInterface& engine)
{
    // Replaces the code left by an earlier command, so a caller that reads m_dwLastError after the
    // false gets the reason for this refusal.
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
    return engine.m_bNewCommandSet ? engine.ResetFWNew() : engine.ResetUnit();
}
bool ReserveUnitOfGeneration(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReserveUnitNew(unit) : engine.ReserveUnit(unit);
}
// Passes on just the unit it is given. The session uses it for unit 2, while the unit 1 release of
// a cancelled scan goes through ReleaseScanUnitsOfGeneration.
bool ReleaseUnitOfGeneration(CEngineInterface& engine, BYTE unit)
{
    return engine.m_bNewCommandSet ? engine.ReleaseUnitNew(unit) : engine.ReleaseUnit(unit);
}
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
    return engine.m_bNewCommandSet ? engine.SendERPTimeNew(minutes) : NotOffered(engine);
}
bool ReadLCDStringInfoHeaderOfGeneration(CEngineInterface& engine, LCDStringInfoHeader& header)
{
    return engine.m_bNewCommandSet ? engine.ReadLCDStringInfoHeaderNew(header) : NotOffered(engine);
}
bool ReadLCDStringDataAllOfGeneration(CEngineInterface& engine, std::vector<BYTE>& strings)
{
    if (!engine.m_bNewCommandSet) return NotOffered(engine);
    // The vector's size is the length asked for, and it is not resized here, so the caller must
    // size it beforehand: a vector of 512 bytes asks for 512.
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

// Does not look at m_bNewCommandSet: the difference between the generations is left to
// ReleaseScanUnits.
bool ReleaseScanUnitsOfGeneration(CEngineInterface& engine, BYTE unit) { return engine.ReleaseScanUnits(unit); }

// CancelOperation tests the command set itself before calling, so the refusal is not reached from
// there.
bool SendResetDFDSelectionOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.SendResetDFDSelectionNew() : NotOffered(engine);
}
bool DisableImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.DisableImprinterNew() : NotOffered(engine);
}
bool StopImprinterOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.StopImprinterNew() : NotOffered(engine);
}
