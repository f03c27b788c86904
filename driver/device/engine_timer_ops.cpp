// The power timers of CEngineInterface: sleep and power-off time in the
// classic generation (the 16-bit minutes), sleep, power-off and ERP time in
// the second (behind a 4-byte header). The second generation's tray height
// travels in the same word record.
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"

using engine_ops::TrueFalse;

bool CEngineInterface::SendPowerTime(const char16_t* name, EngineDataType type, WORD wMinutes)
{
    LOG_INFO_MSG(u"%s Entered", name);
    const auto payload = BuildPowerTimePayload(wMinutes);
    const bool result = Send(type, kTimerQualifier, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"%s Exit. [%s]", name, TrueFalse(result));
    return result;
}

bool CEngineInterface::SendWordValueNew(const char16_t* name, EngineDataType type, WORD wValue)
{
    LOG_INFO_MSG(u"%s Entered", name);
    const auto payload = BuildWordValueNewPayload(wValue);
    const bool result = SendNew(type, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"%s Exit. [%s]", name, TrueFalse(result));
    return result;
}

bool CEngineInterface::SendPowerSavingTime(WORD wMinutes)
{
    return SendPowerTime(u"SendPowerSavingTime", AVDT_POWER_SAVING_TIME, wMinutes);
}

bool CEngineInterface::SendPowerOffTime(WORD wMinutes)
{
    return SendPowerTime(u"SendPowerOffTime", AVDT_POWER_OFF_TIME, wMinutes);
}

bool CEngineInterface::SendPowerSavingTimeNew(WORD wMinutes)
{
    return SendWordValueNew(u"SendPowerSavingTimeNew", AVDT_POWER_SAVING_TIME_NEW, wMinutes);
}

bool CEngineInterface::SendPowerOffTimeNew(WORD wMinutes)
{
    return SendWordValueNew(u"SendPowerOffTimeNew", AVDT_POWER_OFF_TIME_NEW, wMinutes);
}

bool CEngineInterface::SendERPTimeNew(WORD wMinutes)
{
    return SendWordValueNew(u"SendERPTimeNew", AVDT_ERP_TIME, wMinutes);
}
