#pragma once

// CScannerSettings_Engine: the settings object for scanners that speak the
// engine command set. It holds the scanner's identity and NVRAM blocks (its
// own copies, taken by Init), the installation's switches and model folder,
// and the third parameter set beside the base's front and back sets.
//
// The driver object creates it (in this model as a CJ82ScannerSettings),
// sets the model values, and calls Init once it has read the scanner's
// identity and NVRAM blocks:
//
//     settings->SetProductName(u"Stravo J82 Scanner"); ... SetHalftoneNumber(127);
//     if (!settings->Init(inquiry, nvram, twainVersion, driverVersion, this)) ...
//     settings->SetLineAlignments(m_dwLineAlignment);
//
// Virtual operations after the base's, in slot order: ApplyOverScan (with
// the scan-window conversion), GetCurrent for the metadata writer,
// ConvertXmlToImprinterParam, ConvertXmlToSettingsForSource. Of these this
// class has GetCurrent; the others come with the scan-window and imprinter
// conversions and take their places around it.
#include <string>

#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/settings/gamma_matrix_ops.h"
#include "driver/settings/hwip_switches.h"
#include "driver/settings/pyr_scanner_settings_base.h"

class CPYREngineLLD;

class CScannerSettings_Engine : public CPYRScannerSettingsBase {
    J82_LOG_CLIENT_METHODS(u"CScannerSettings_Engine LLD settings")

public:
    CScannerSettings_Engine();
    ~CScannerSettings_Engine() override;

    // True when the identity block's ProductQualifier and the NVRAM block's
    // BornDay are both non-zero.
    bool IsDeviceInfoValid() override;
    bool ConvertXmlToSettings(const WCHAR* strCurrentSettings) override;
    // Store the value into this object's NVRAM copy (power-saving time,
    // power-off time, ERP time).
    void SetSleepTimeout(WORD wValue) override;
    void SetOffTimeout(WORD wValue) override;
    void SetERPTimeout(WORD wValue) override;
    bool ApplyNvData() override;
    // Two-byte gamma entries unless the engine's ASICShadingTableType is 0x80
    // or 0x81.
    bool IsTwoByteGamma() override;

    using CPYRScannerSettingsBase::GetCurrent;
    // The settings for the metadata of one chunk; here a copy of the
    // current-settings text whatever the arguments (null before the first
    // successful update). The caller frees it.
    virtual BSTR GetCurrent(const WCHAR* strDocumentSourceID, const WCHAR* strImageSourceType,
                            MSXML6StoreBSTR& metadata);

    // Takes the scanner's blocks and the version texts, reads the
    // installation's switches and Resets. On success the blocks also become
    // the process's identity cache (scanner_identity_cache.h). False when
    // Reset fails; the blocks are this object's own either way.
    bool Init(const EngineInquiryData& inquiry, const EngineNVRAMData& nvram, const WCHAR* strTWAINDSVersion,
              const WCHAR* strDriverVersion, CPYREngineLLD* pDriver);

    // The model values the driver object sets.
    void SetVendorSpecificLength(DWORD length) { m_dwVSPLength = length; }
    void SetHalftoneNumber(DWORD number) { m_dwHalftoneNum = number; }
    // Duplex non-JPEG, simplex non-JPEG, duplex JPEG, simplex JPEG.
    void SetLineAlignments(const DWORD (&alignments)[4])
    {
        for (int i = 0; i < 4; ++i) m_dwLineAlignment[i] = alignments[i];
    }
    void SetCanUpdateFirmware(bool can) { m_bCanUpdateFirmware = can; }
    void SetDFDSensorsSelectable(bool selectable) { m_bDFDSensorsSelectable = selectable; }
    // The driver's choice of parameter set for a scan; every conversion
    // clears both.
    void SetBackSideSelected(bool selected) { m_bBackSideSelected = selected; }
    void SetThirdSetSelected(bool selected) { m_bThirdSetSelected = selected; }

    const EngineInquiryData& InquiryData() const { return m_EngineInq; }
    // The NVRAM copy, with the timeouts the setters stored; the driver sends
    // its times to the scanner.
    const EngineNVRAMData& NVRAMData() const { return m_EngineNVMData; }
    const std::u16string& ModelFolder() const { return m_strModelFolder; }
    const HWIPSwitches& Switches() const { return m_HWIPSwitches; }
    CPYREngineLLD* Driver() const { return m_pDriver; }
    std::u16string GetDefaultFirmwareVersion() const { return m_strDefaultFirmwareVersion; }

    // Gamma tables and colour matrices of the parameter sets.
    bool ParseGamma(const WCHAR* text, BYTE* pbyData)
    {
        return ParseGammaOf(this, text, pbyData, GammaEntryWidthOf(IsTwoByteGamma()));
    }
    bool ParseMatrix(const WCHAR* text, WORD* pMatrix) { return ParseMatrixOf(this, text, pMatrix); }
    // The selected set's tables: third, else back, else front.
    GammaTableView GetGammaTable()
    {
        return GetGammaTableOf(this, m_FrontGamma, m_BackGamma, m_ThirdGamma, Selection(),
                               GammaEntryWidthOf(IsTwoByteGamma()));
    }
    // The back matrix when the back side is selected, else the front one.
    ColourMatrix GetMartix() { return GetMartixOf(this, m_FrontMatrix, m_BackMatrix, Selection()); }
    // The DocumentSource ID of the selected set: third, else back, else front.
    std::u16string GetImageSourceID() const;

protected:
    ParameterSetSelection Selection() const { return {m_bThirdSetSelected, m_bBackSideSelected}; }

    DWORD m_dwVSPLength = 24;
    DWORD m_dwHalftoneNum = 127;
    BYTE m_byJPEGQualityCeiling = 92;
    BYTE m_byJPEGQualityFloor = 24;
    bool m_bFlatbedSource = false;
    bool m_bDFDSensorsSelectable = false;
    bool m_bDFDSensorLeft = false;
    bool m_bDFDSensorCenter = false;
    bool m_bDFDSensorRight = false;
    bool m_bStapleDetection = false;
    bool m_bDFD3Button = false;
    DWORD m_dwLineAlignment[4] = {1, 1, 8, 8};
    bool m_bThirdSetSelected = false;
    GammaTables m_ThirdGamma{};
    ColourMatrix m_ThirdMatrix{};
    std::u16string m_strThirdSourceID;
    LONG m_lThirdTruncation[2] = {0, 0};
    bool m_bThirdSetValid = false;
    std::u16string m_strDefaultFirmwareVersion;
    bool m_bCanUpdateFirmware = false;
    std::u16string m_strModelFolder;
    HWIPSwitches m_HWIPSwitches;
    CPYREngineLLD* m_pDriver = nullptr;
    // This object's copies of the scanner's blocks.
    EngineInquiryData m_EngineInq;
    EngineNVRAMData m_EngineNVMData;
};
