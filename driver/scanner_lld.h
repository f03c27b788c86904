#pragma once

// The J82's driver object: the model's names, identifiers and constants on
// top of the engine driver.
#include "driver/pyr_engine_lld.h"

class CScannerLLD : public CPYREngineLLD {
public:
    explicit CScannerLLD(const std::u16string& devicePath);
    ~CScannerLLD() override;

    J82_LOG_CLIENT_OVERRIDES(u"PYR J82 LLD")

public:
    DWORD Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary) override;
    // After a resume (0x4112): a firmware reset with a 1000 ms command
    // timeout, then the engine driver's handling.
    DWORD SessionStateChanged(const void* pvBufIn, size_t stSizeIn) override;
    // The engine driver's document with ClearRollerScanCount (the ADF pages
    // fed since the roller-cleaning reset) behind FlatbedScanCount.
    DWORD GetScannerInfoString(BSTR* pstrXMLOut) override;
    // Two reads of the engine's raster, one per side, placed by the window's
    // duplex and back-only bits (background_raster_layout.h).
    // ClearRollerScanCount (only the value 0): FlatbedScanCount := the ADF
    // count of the information document; other counters go to the engine
    // driver.
    DWORD ResetScannerCounter(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn) override;
    bool ReadBackgroundRaster(const WindowDescriptor& window, BYTE* buffer, DWORD size) override;
};
