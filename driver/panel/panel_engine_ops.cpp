/*
 * Picks one of two forms of a panel command by reading m_bNewCommandSet at the moment of the call.
 * Button status and LED number have a form in both command sets, while the other four requests end
 * in the shared refusal when the flag is off. The functions keep no state of their own.
 */
#include "driver/panel/panel_engine_ops.h"

#include "driver/lld_result_codes.h"

namespace {

bool NotOffered(CEngineInterface& engine)
{
    // Callers read m_dwLastError after a false result, so the refusal has to replace whatever an
    // earlier command left there.
    engine.m_dwLastError = LLD_ERR_NOT_IMPLEMENTED;
    return false;
}

}  // namespace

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

bool ResetDFDSelectionOfGeneration(CEngineInterface& engine)
{
    return engine.m_bNewCommandSet ? engine.SendResetDFDSelectionNew() : NotOffered(engine);
}

bool SendLCDStringOfGeneration(CEngineInterface& engine, std::array<BYTE, kLCDStringRecordLength>& record)
{
    return engine.m_bNewCommandSet ? engine.SendLCDSpecifyStringDataNew(record) : NotOffered(engine);
}

bool SendLCDDisplayOfGeneration(CEngineInterface& engine, BYTE* block, DWORD length)
{
    return engine.m_bNewCommandSet ? engine.SendLCDDisplayData(block, length) : NotOffered(engine);
}
