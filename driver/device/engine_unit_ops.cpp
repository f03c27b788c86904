// Unit control of CEngineInterface: the wait for a ready unit, RESERVE and
// RELEASE UNIT of both generations, the classic reset unit and the
// second-generation firmware reset.
#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_command_block.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

using engine_ops::TrueFalse;

namespace {

constexpr DWORD kUnitReadyTimeout = 3000;
constexpr int kUnitReadyTries = 10;

}  // namespace

DWORD CEngineInterface::WaitForUnitReady()
{
    LOG_INFO_MSG(u"WaitForUnitReady Entered");
    const DWORD savedTimeout = m_dwTimeout;
    m_dwTimeout = kUnitReadyTimeout;
    DWORD result = SCANERR_NOT_READY;
    bool ready = false;
    for (int attempt = 0; attempt < kUnitReadyTries && !ready; ++attempt) {
        ready = m_bNewCommandSet ? TestUnitReadyNew() : TestUnitReady();
        if (ready) {
            result = SCANERR_OK;
        } else {
            result = m_dwLastError;
            if (result == LLD_ERR_TIMEOUT) break;
        }
    }
    // A unit that never became ready is not ready, also when the last sense
    // (a unit attention, say) maps to no code of its own.
    if (!ready && result == SCANERR_OK) result = SCANERR_NOT_READY;
    m_dwTimeout = savedTimeout;
    LOG_INFO_MSG(u"WaitForUnitReady Exit. [%d]", result);
    return result;
}

bool CEngineInterface::SendUnitControl(const char16_t* name, BYTE byUnit, const EngineCommandBlock& cdb)
{
    LOG_INFO_MSG(u"%s Entered", name);
    LOG_INFO_MSG(u"Control: 0x%02X", byUnit);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kNoData);
    LOG_INFO_MSG(u"%s Exit. [%s]", name, TrueFalse(result));
    return result;
}

bool CEngineInterface::ReserveUnit(BYTE byUnit)
{
    return SendUnitControl(u"ReserveUnit", byUnit, BuildReserveUnitBlock(byUnit));
}

bool CEngineInterface::ReleaseUnit(BYTE byUnit)
{
    return SendUnitControl(u"ReleaseUnit", byUnit, BuildReleaseUnitBlock(byUnit));
}

bool CEngineInterface::ReserveUnitNew(BYTE byUnit)
{
    return SendUnitControl(u"ReserveUnitNew", byUnit, BuildReserveUnitNewBlock(byUnit));
}

bool CEngineInterface::ReleaseUnitNew(BYTE byUnit)
{
    return SendUnitControl(u"ReleaseUnitNew", byUnit, BuildReleaseUnitNewBlock(byUnit));
}

bool CEngineInterface::ReleaseScanUnits(BYTE byUnit)
{
    LOG_INFO_MSG(u"ReleaseScanUnits Entered");
    bool result = false;
    if (!m_bNewCommandSet) {
        result = ReleaseUnit(byUnit);
    } else {
        result = ReleaseUnitNew(byUnit);
        if (result && byUnit == 1) result = ReleaseUnitNew(2);
    }
    LOG_INFO_MSG(u"ReleaseScanUnits Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ResetUnit()
{
    LOG_INFO_MSG(u"ResetUnit Entered");
    LOG_INFO_MSG(u"Reset Unit");
    const EngineCommandBlock cdb = BuildResetUnitBlock();
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kNoData);
    LOG_INFO_MSG(u"ResetUnit Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ResetFWNew()
{
    LOG_INFO_MSG(u"ResetFWNew Entered");
    const EngineCommandBlock cdb = BuildResetFWNewBlock();
    // The engine's command set sends it with direction write and no data;
    // the transport runs it as a no-data command.
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kDataOut);
    LOG_INFO_MSG(u"ResetFWNew Exit. [%s]", TrueFalse(result));
    return result;
}
