// The power timers of CEngineInterface: sleep and power-off time in the
// classic generation (the 16-bit minutes), sleep, power-off and ERP time in
// the second (behind a 4-byte header).
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"

using engine_ops::TrueFalse;

bool CEngineInterface::SendPowerSavingTime(WORD wMinutes)
{
    LOG_INFO_MSG(u"SendPowerSavingTime Entered");
    const auto payload = BuildPowerTimePayload(wMinutes);
    const bool result =
        Send(AVDT_POWER_SAVING_TIME, kTimerQualifier, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendPowerSavingTime Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendPowerOffTime(WORD wMinutes)
{
    LOG_INFO_MSG(u"SendPowerOffTime Entered");
    const auto payload = BuildPowerTimePayload(wMinutes);
    const bool result = Send(AVDT_POWER_OFF_TIME, kTimerQualifier, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendPowerOffTime Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendPowerSavingTimeNew(WORD wMinutes)
{
    LOG_INFO_MSG(u"SendPowerSavingTimeNew Entered");
    const auto payload = BuildWordValueNewPayload(wMinutes);
    const bool result = SendNew(AVDT_POWER_SAVING_TIME_NEW, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendPowerSavingTimeNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendPowerOffTimeNew(WORD wMinutes)
{
    LOG_INFO_MSG(u"SendPowerOffTimeNew Entered");
    const auto payload = BuildWordValueNewPayload(wMinutes);
    const bool result = SendNew(AVDT_POWER_OFF_TIME_NEW, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendPowerOffTimeNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendERPTimeNew(WORD wMinutes)
{
    LOG_INFO_MSG(u"SendERPTimeNew Entered");
    const auto payload = BuildWordValueNewPayload(wMinutes);
    const bool result = SendNew(AVDT_ERP_TIME, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendERPTimeNew Exit. [%s]", TrueFalse(result));
    return result;
}
