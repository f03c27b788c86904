#include "driver/device/present_scanners.h"

#include "driver/device/scanner_enum.h"
#include "driver/j82_model.h"

std::vector<std::u16string> ListPresentScanners()
{
    CScannerEnum scanners;
    scanners.m_dwVID = kJ82UsbVendorId;
    scanners.m_dwPID = kJ82UsbProductId;
    scanners.FindScanners();
    return scanners.GetDeviceList();
}
