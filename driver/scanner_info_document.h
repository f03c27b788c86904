#pragma once

// The PYRScanner information document: the scanner's identity, versions,
// dates, power timers, tray height, counters and imprinter state as one
// UTF-16 text, built by concatenation (no XML declaration, CR LF line ends,
// a tab before each child element).
#include <optional>
#include <string>

#include "driver/device/engine_nvram_data.h"
#include "platform/windows.h"

struct ScannerInfoSource {
    std::u16string productName;
    std::u16string vendorName;
    DWORD productID = 0;
    DWORD vendorID = 0;
    std::u16string modelName;
    std::u16string serialNumber;
    std::u16string firmwareVersion;
    std::u16string driverVersion;
    std::u16string twainVersion;
    // Counters, dates and timers.
    EngineNVRAMData nvram;
    // Which timers the scanner has (its identity block).
    bool hasPowerOffTimer = false;
    bool hasERPTimer = false;
    // The input tray's height, when the scanner reports one.
    std::optional<WORD> trayHeight;
    bool canUpdateFirmware = false;
    std::u16string defaultFirmwareVersion;
    bool hasImprinter = false;
    // The imprinter's two ink bytes, when they were read.
    std::optional<std::pair<BYTE, BYTE>> inkRemaining;
};

std::u16string BuildScannerInfoDocument(const ScannerInfoSource& source);

// The model's addition: ClearRollerScanCount (ADFCount minus
// FlatbedScanCount, the ADF pages fed since the roller-cleaning reset)
// directly behind the first </FlatbedScanCount>. A document without that tag
// comes back unchanged; a missing count reads as 0.
std::u16string WithClearRollerScanCount(const std::u16string& document);
