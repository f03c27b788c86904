#pragma once

// Values of the installed scanner's device key: the image-class key whose
// subkey's SymbolicName is the device path.
#include <string>

#include "platform/windows.h"

inline constexpr const char16_t* kImageClassKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// The value of the first subkey (in enumeration order) whose SymbolicName
// equals the device path exactly; empty when there is none or the value is
// missing.
std::u16string GetDeviceKeyValue(const std::u16string& valueName, const std::u16string& devicePath);
