#pragma once

// CJ82ScannerSettings: the settings object of the J82, the one the driver
// object creates. The model's own rules are its overrides:
// - ApplyNvData: an engine without the double-feed buttons (identity
//   AbilityEx8 bit 0x80 clear) loses Button7 and Button8, and the
//   ultrasonic sensor's action becomes "Stop" (current and default) in place
//   of "StopAndContinue"; then the engine's merge.
// - GetCurrent for the metadata: a set Mono stream is scanned as the image
//   source's Gray stream (the window rules below), so the metadata of its
//   chunks gets ConvertToBWThreshold, the Mono stream's threshold, and the
//   settings document returned says Gray.
// - ConvertXmlToSettingsForSource: the engine's conversion, then the
//   window rules of j82_window_rules.h.
#include "driver/settings/scanner_settings_engine.h"

class CJ82ScannerSettings : public CScannerSettings_Engine {
    J82_LOG_CLIENT_OVERRIDES(u"CJ82ScannerSettings LLD settings")

public:
    CJ82ScannerSettings();
    ~CJ82ScannerSettings() override;

    // The J82's names, USB identifiers, overscan margin, truncation
    // lengths, vendor-specific length and halftone number, as the driver
    // object sets them before Init.
    void SetModelValues();

    bool ApplyNvData() override;

    using CScannerSettings_Engine::GetCurrent;
    // For the chunks of the image source of type `strImageSourceType` of
    // the DocumentSource `strDocumentSourceID` (both put into the paths as
    // safe literals): when that image source has a set Mono stream, the
    // whole supported document with the Mono stream's IsSet "false" and the
    // first Gray stream's IsSet "true", and ConvertToBWThreshold (the Mono
    // stream's threshold) appended to the metadata store at its position,
    // which is then moved to its root. Otherwise, and on any failure, a copy
    // of the current-settings text. The caller frees the text.
    BSTR GetCurrent(const WCHAR* strDocumentSourceID, const WCHAR* strImageSourceType,
                    MSXML6StoreBSTR& metadata) override;

    bool ConvertXmlToSettingsForSource(MSXML6StoreBSTR& current, WindowDescriptor& window, GammaTables& gamma,
                                       ColourMatrix& matrix, LONG& firstTruncation, LONG& secondTruncation) override;
};
