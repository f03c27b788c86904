/*
 * Runs a fresh enumeration, filtered by this model's USB vendor and product ids, on each call.
 */
#include "driver/device/present_scanners.h"

#include "driver/common/j82_model.h"
#include "driver/device/scanner_enum.h"

std::vector<std::u16string> ListPresentScanners()
{
    CScannerEnum scanners;
    scanners.m_dwVID = kJ82UsbVendorId;
    scanners.m_dwPID = kJ82UsbProductId;
    scanners.FindScanners();
    return scanners.GetDeviceList();
}
