/*
 * Passes 1 as the default to GetPrivateProfileIntW, which is how a missing file or key leaves a
 * switch on.
 */
#include "driver/settings/hwip_switches.h"

#include "platform/windows.h"

void HWIPSwitches::ReadFrom(const std::u16string& modelFolder)
{
    const std::u16string file = modelFolder + kHWPropsFileName;
    for (std::size_t i = 0; i < kHWIPSwitchCount; ++i)
        m_on[i] = GetPrivateProfileIntW(kHWIPSection, kHWIPSwitchKeys[i], 1, file.c_str()) != 0;
}
