#pragma once

// What the executable's own file name selects: base_NNNN_D.exe names the
// device key NNNN and the instance D (one of ten class identifiers and
// AppIDs).
#include <string>

#include "platform/com/guid.h"

struct HalInstanceIdentifiers {
    CLSID clsid;
    GUID appId;
    const char16_t* clsidText;
    const char16_t* appIdText;
};

// Row D of the ten instances.
const HalInstanceIdentifiers& HalInstanceRow(int digit);

struct HalInstanceName {
    std::u16string baseName;         // the file name before its last point
    std::u16string deviceKeyNumber;  // NNNN, empty when the name has none
    int instance = -1;               // D, -1 when the name selects none
};

// Reads the file name of a module path (folders never count).
HalInstanceName ParseHalInstanceName(const std::u16string& modulePath);

// The device key of a device-key number (empty for an empty number).
std::u16string HalDeviceKeyPath(const std::u16string& deviceKeyNumber);
