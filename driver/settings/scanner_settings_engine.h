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
//     settings->SetModelValues();  // names, identifiers, margins, halftone
//     if (!settings->Init(inquiry, nvram, twainVersion, driverVersion, this)) ...
//     settings->SetLineAlignments(m_dwLineAlignment);
//
// Virtual operations after the base's, in slot order: ApplyOverScan,
// GetCurrent for the metadata writer, ConvertXmlToImprinterParam and
// ConvertXmlToSettingsForSource.
//
// The conversion (ConvertXmlToSettings, run by every UpdateCurrent) turns the
// current settings into up to three parameter sets, each a WindowDescriptor
// with its gamma tables, colour matrix, DocumentSource ID and truncation
// pair (window_source_pairing.h says which source fills which set). The
// sets are converted into temporaries and committed together: a failed
// conversion leaves every set, the valid flags, the imprinter record and
// the staple and sensor members as they were.
//
// What the driver object tells the settings object before Init, besides
// the model values: whether its engine is of the second generation (the
// pixel bound of JPEG windows on classic engines, and whether Width is
// recomputed from the pixel count) and whether a post-imprinter is fitted
// (its FindImprinter answer; the imprinter parameters are converted only
// then). Both can change later; the next conversion uses the new values.
//
// What the scan preparation reads after a conversion: GetWindowDescription
// (the window of the selected set: third, else back, else front),
// GetGammaTable, GetMartix (front or back) and ThirdMatrix, the truncation
// pair of the set in use (TruncationInUse; first with the truncation
// command's flag set, second with it clear), IsBackSetValid,
// IsThirdSetValid, StapleDetection, the DFD sensor members and
// ImprinterParameters.
#include <string>

#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_nvram_data.h"
#include "driver/device/window_descriptor.h"
#include "driver/settings/default_imprint_names.h"
#include "driver/settings/gamma_matrix_ops.h"
#include "driver/settings/hwip_switches.h"
#include "driver/settings/imprinter_name_source.h"
#include "driver/settings/imprinter_param.h"
#include "driver/settings/pyr_scanner_settings_base.h"

class CPYREngineLLD;

class CScannerSettings_Engine : public CPYRScannerSettingsBase {
    J82_LOG_CLIENT_OVERRIDES(u"CScannerSettings_Engine LLD settings")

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

    // Called with a window whose length is open (overscan or crop and
    // deskew) during its conversion; this engine changes nothing.
    virtual void ApplyOverScan(WindowDescriptor& window);

    using CPYRScannerSettingsBase::GetCurrent;
    // The settings for the metadata of one chunk; here a copy of the
    // current-settings text whatever the arguments (null before the first
    // successful update). The caller frees it.
    virtual BSTR GetCurrent(const WCHAR* strDocumentSourceID, const WCHAR* strImageSourceType,
                            MSXML6StoreBSTR& metadata);

    // The first imprinter item of the store (the supported document) into
    // the imprinter parameter record (imprinter_conversion.h).
    virtual bool ConvertXmlToImprinterParam(MSXML6StoreBSTR& settings);

    // One DocumentSource item of the current settings (the store's context)
    // into a window (which comes in as the conversion's template), its gamma
    // tables and matrix and its truncation pair. It also sets the flatbed,
    // staple-detection and DFD-sensor members. False, with the reason
    // logged, when a required setting is missing or unusable; the outputs
    // are then partly written and must not be used.
    virtual bool ConvertXmlToSettingsForSource(MSXML6StoreBSTR& current, WindowDescriptor& window, GammaTables& gamma,
                                               ColourMatrix& matrix, LONG& firstTruncation, LONG& secondTruncation);

    // Takes the scanner's blocks and the version texts, reads the
    // installation's switches and Resets. On success the blocks also become
    // the process's identity cache (scanner_identity_cache.h). False when
    // Reset fails; the blocks are this object's own either way.
    bool Init(const EngineInquiryData& inquiry, const EngineNVRAMData& nvram, const WCHAR* strTWAINDSVersion,
              const WCHAR* strDriverVersion, CPYREngineLLD* pDriver);

    // The imprinter's three blocks from the driver's configuration read,
    // kept for the imprinter job (imprinter_identity_cache.h); true.
    bool InitImprInquiry(const ImprInquiryRecord& inquiry, const ImprInfoRecord& info, const ImprNVMDataRecord& nvram);
    // The device's friendly name as narrow text, from the driver's open.
    void SetFriendlyName(std::string name) { m_strFriendlyName = std::move(name); }
    const std::string& FriendlyName() const { return m_strFriendlyName; }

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
    // The driver's engine generation (this model: second) and its
    // FindImprinter answer (given before Init).
    void SetSecondGenerationEngine(bool second) { m_bSecondGenerationEngine = second; }
    void SetPostImprinterPresent(bool present) { m_bPostImprinterPresent = present; }
    // The driver's choice of parameter set for a scan; every conversion
    // clears both.
    void SetBackSideSelected(bool selected) { m_bBackSideSelected = selected; }
    void SetThirdSetSelected(bool selected) { m_bThirdSetSelected = selected; }

    const EngineInquiryData& InquiryData() const { return m_EngineInq; }
    // The NVRAM copy, with the timeouts the setters stored; the driver sends
    // its times to the scanner.
    const EngineNVRAMData& NVRAMData() const { return m_EngineNVMData; }
    // Replaces the NVRAM copy: a fresh read of the scanner's block, or the
    // copy kept before new settings that the scanner then refused.
    void SetNVRAMData(const EngineNVRAMData& nvram) { m_EngineNVMData = nvram; }
    bool CanUpdateFirmware() const { return m_bCanUpdateFirmware; }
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

    // The window of the selected set: third, else back, else front. The
    // pointer stays valid for the object's life; the content changes with
    // every successful conversion.
    WindowDescriptor* GetWindowDescription();

    // The parameter sets as the last successful conversion left them.
    bool IsBackSetValid() const { return m_bBackSetValid; }
    bool IsThirdSetValid() const { return m_bThirdSetValid; }
    bool IsThirdSetSelected() const { return m_bThirdSetSelected; }
    const WindowDescriptor& FrontWindow() const { return m_FrontWindow; }
    const WindowDescriptor& BackWindow() const { return m_BackWindow; }
    const WindowDescriptor& ThirdWindow() const { return m_ThirdWindow; }
    const ColourMatrix& ThirdMatrix() const { return m_ThirdMatrix; }
    // A truncation pair: [0] sent with the truncation command's flag set,
    // [1] with it clear; 1/600 inch; 0, 0 unless the window's length is open.
    struct TruncationPair {
        LONG first = 0;
        LONG second = 0;
        bool operator==(const TruncationPair&) const = default;
    };
    TruncationPair FrontTruncation() const { return {m_lFrontTruncation[0], m_lFrontTruncation[1]}; }
    TruncationPair BackTruncation() const { return {m_lBackTruncation[0], m_lBackTruncation[1]}; }
    TruncationPair ThirdTruncation() const { return {m_lThirdTruncation[0], m_lThirdTruncation[1]}; }
    // The set in use: third when selected, else back when the back side is
    // selected, else front.
    TruncationPair TruncationInUse() const;

    bool IsFlatbedSource() const { return m_bFlatbedSource; }
    bool StapleDetection() const { return m_bStapleDetection; }
    bool DFDSensorLeft() const { return m_bDFDSensorLeft; }
    bool DFDSensorCenter() const { return m_bDFDSensorCenter; }
    bool DFDSensorRight() const { return m_bDFDSensorRight; }
    bool HasDFD3Button() const { return m_bDFD3Button; }
    const ImprinterParam& ImprinterParameters() const { return m_ImprParam; }

protected:
    friend class SourceWindowConversion;

    ParameterSetSelection Selection() const { return {m_bThirdSetSelected, m_bBackSideSelected}; }
    // ConvertXmlToSettings after the text was parsed.
    bool ConvertCurrentStore(MSXML6StoreBSTR& current);
    // The scanner-data merge into the HardwareSettings element at the
    // store's context (scanner_data_merge.cpp).
    bool MergeHardwareSettings(MSXML6StoreBSTR& supported);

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
    ImprinterParam m_ImprParam;
    DWORD m_dwLineAlignment[4] = {1, 1, 8, 8};
    WindowDescriptor m_FrontWindow;
    WindowDescriptor m_BackWindow;
    WindowDescriptor m_ThirdWindow;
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
    bool m_bSecondGenerationEngine = true;
    bool m_bPostImprinterPresent = false;
    // Where the imprint text's {User} and {Mach} come from: "USER", the name
    // left in place, and the ANSI code page of the platform.
    ImprintNameSource* m_pImprintNames = &DefaultImprintNames();
    // This object's copies of the scanner's blocks.
    EngineInquiryData m_EngineInq;
    std::string m_strFriendlyName;
    EngineNVRAMData m_EngineNVMData;
};
