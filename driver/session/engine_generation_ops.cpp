#include "driver/session/engine_generation_ops.h"

#include "driver/lld_result_codes.h"

namespace {

// A command the command layer does not offer in this generation.
bool NotOffered(CEngineInterface& engine)
{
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

bool ReadNVRAMOfGeneration(CEngineInterface& engine, EngineNVRAMData&) { return NotOffered(engine); }
bool ResetFirmwareOfGeneration(CEngineInterface& engine) { return NotOffered(engine); }
bool ReserveUnitOfGeneration(CEngineInterface& engine, BYTE) { return NotOffered(engine); }
bool ReleaseUnitOfGeneration(CEngineInterface& engine, BYTE) { return NotOffered(engine); }
bool SendPowerSavingTimeOfGeneration(CEngineInterface& engine, WORD) { return NotOffered(engine); }
bool SendPowerOffTimeOfGeneration(CEngineInterface& engine, WORD) { return NotOffered(engine); }
bool SendERPTimeOfGeneration(CEngineInterface& engine, WORD) { return NotOffered(engine); }
bool ReadLCDStringInfoHeaderOfGeneration(CEngineInterface& engine, std::array<BYTE, 20>&) { return NotOffered(engine); }
bool ReadLCDStringDataAllOfGeneration(CEngineInterface& engine, std::vector<BYTE>&) { return NotOffered(engine); }
bool GetImprInquiryOfGeneration(CEngineInterface& engine, ImprInquiryRecord&) { return NotOffered(engine); }
bool GetImprInfoOfGeneration(CEngineInterface& engine, ImprInfoRecord&) { return NotOffered(engine); }
bool GetImprNVMDataOfGeneration(CEngineInterface& engine, ImprNVMDataRecord&) { return NotOffered(engine); }
bool ReadImprInkRemainingOfGeneration(CEngineInterface& engine, std::array<BYTE, 2>&) { return NotOffered(engine); }

bool ReleaseScanUnitsOfGeneration(CEngineInterface& engine, BYTE unit)
{
    const bool released = ReleaseUnitOfGeneration(engine, unit);
    if (!engine.m_bNewCommandSet || !released || unit != 1) return released;
    return ReleaseUnitOfGeneration(engine, 2);
}

bool SendResetDFDSelectionOfGeneration(CEngineInterface& engine) { return NotOffered(engine); }
bool DisableImprinterOfGeneration(CEngineInterface& engine) { return NotOffered(engine); }
bool StopImprinterOfGeneration(CEngineInterface& engine) { return NotOffered(engine); }
