// The scanner-data merge of the engine's settings object: the scanner's
// identity, counters, dates and timeouts written into the supported
// document's HardwareSettings, and what the installation switched off taken
// out of it.
#include "driver/common/power_timeout_limits.h"
#include "driver/settings/hwip_removals.h"
#include "driver/settings/scanner_settings_engine.h"
#include "driver/settings/store_text.h"
#include "support/utilities/format_utils.h"

namespace {

std::u16string MergedDecimal(unsigned long long value) { return FormatString(u"%I64u", value); }

// The characters of a byte run up to its first zero byte, one character per
// byte.
std::u16string TextUpToZero(std::span<const std::uint8_t> bytes)
{
    std::u16string text;
    for (std::uint8_t byte : bytes) {
        if (byte == 0) break;
        // A byte of 0x80 or more becomes the character with the same code; no code page is
        // applied.
        text.push_back(static_cast<char16_t>(byte));
    }
    return text;
}

// Pads with zeros to a fixed width: 2021, 3, 7 becomes "2021 03 07", and an all-zero date becomes
// "0000 00 00". The values are not checked as a calendar date.
std::u16string MergedDateText(WORD year, WORD month, WORD day)
{
    return FormatString(u"%4.4d %2.2d %2.2d", int{year}, int{month}, int{day});
}

// The HardwareSettings element at the store's context and the writes into it.
class HardwareSettingsWriter {
public:
    // Keeps a reference, so the store must outlive the writer. The paths given to the methods are
    // relative, so the store has to stand on the HardwareSettings element whenever one is called.
    explicit HardwareSettingsWriter(MSXML6StoreBSTR& store) : m_store(store) {}

    // The text of the child the path names, or a new last child of that name.
    bool Set(const WCHAR* path, const std::u16string& value) { return m_store.SetString(path, value.c_str()); }

    // Tells whether the child is there by trying to read its text, which is then dropped. Callers
    // use it where Set would otherwise add an element the document does not list.
    bool Has(const WCHAR* path)
    {
        std::u16string ignored;
        return ReadString(m_store, path, ignored);
    }

    // A counter: only into an element that exists and whose text reads as
    // an integer other than -1. True when there was nothing to write.
    bool SetCounter(const WCHAR* name, unsigned long long value)
    {
        // Set creates a missing child, so without this test a model would gain counters its
        // document leaves out.
        if (m_store.GetInt(name, -1) == -1) return true;
        return Set(name, MergedDecimal(value));
    }

    // The limits of a timeout into its value's attributes, when the value
    // exists.
    void SetLimits(const WCHAR* path, WORD minimum, WORD maximum, WORD fallback)
    {
        // The position is put back on every return, so the relative paths used after this call
        // still start at HardwareSettings.
        SavedStorePosition position(m_store);
        if (!m_store.SetContext(path)) return;
        m_store.SetAttribute(u"Minimum", MergedDecimal(minimum).c_str());
        m_store.SetAttribute(u"Maximum", MergedDecimal(maximum).c_str());
        m_store.SetAttribute(u"Default", MergedDecimal(fallback).c_str());
    }

    std::u16string Text(const WCHAR* path)
    {
        std::u16string text;
        ReadString(m_store, path, text);
        return text;
    }

private:
    MSXML6StoreBSTR& m_store;
};

}  // namespace

// Merges the scanner data into each HardwareSettings element in turn and stops at the first one
// that fails. A document without such an element passes. The removals come last and only after
// every merge succeeded.
bool CScannerSettings_Engine::ApplyNvData()
{
    bool result = false;
    FUNC_TRACE(u"ApplyNvData");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    {
        // The inner block ends the saved position's life before the trace is closed, so the store
        // is back where the caller left it by then.
        SavedStorePosition position(m_Supported);
        // Counted before the removals run, so the flag describes the document as it was before
        // they change it.
        m_bDFD3Button = CountMatches(m_Supported, u"//Item[@SubType=\"DFD3Button\"]") > 0;
        result = true;
        const int count = CountMatches(m_Supported, u"//HardwareSettings");
        for (int i = 1; result && i <= count; ++i) {
            // XPath counts from 1, and the parentheses make the index run over the whole document;
            // without them it would count among the children of each parent.
            result = m_Supported.SetContext(FormatString(u"(//HardwareSettings)[%d]", i).c_str()) &&
                     MergeHardwareSettings(m_Supported);
        }
        // Set adds children that are missing, so a merge run after the removals could bring a
        // removed element back.
        if (result) ApplyHWIPRemovals(m_Supported, m_HWIPSwitches);
    }
    FUNC_TRACE_END();
    return result;
}

// Expects the store on one HardwareSettings element and fills it from the NVRAM and inquiry data
// and the model values. A failure that returns false ends the merge with the earlier writes still
// in the document; the other failures are only logged or ignored.
bool CScannerSettings_Engine::MergeHardwareSettings(MSXML6StoreBSTR& supported)
{
    HardwareSettingsWriter hw(supported);
    const EngineNVRAMData& nv = m_EngineNVMData;
    const PowerTimeoutLimits limits = CurrentPowerTimeoutLimits();

    const WORD sleep = nv.Get(NVRAMField::PowerSavingTime);
    // The limits go in as attributes beside the value. The stored time itself is written as it is,
    // not clamped to them.
    hw.SetLimits(u"SleepTimeout/Range/Value", limits.sleepMinimum, limits.sleepMaximum, limits.sleepDefault);
    if (!hw.Set(u"SleepTimeout/Range/Value", MergedDecimal(sleep))) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set PowerSavingTime = %d", int{sleep});
        return false;
    }
    const WORD off = nv.Get(NVRAMField::PowerOffTime);
    hw.SetLimits(u"OffTimeout/Range/Value", limits.offMinimum, limits.offMaximum, limits.offDefault);
    // Unlike the sleep timeout, a failed write of this one or of the ERP timeout is logged and the
    // merge goes on.
    if (!hw.Set(u"OffTimeout/Range/Value", MergedDecimal(off)))
        LOG_ERROR_MSG(u"ApplyNvData failed to set PowerOffTime = %d", int{off});
    const WORD erp = nv.Get(NVRAMField::ERPTime);
    hw.SetLimits(u"ERPTimeout/Range/Value", limits.erpMinimum, limits.erpMaximum, limits.erpDefault);
    if (!hw.Set(u"ERPTimeout/Range/Value", MergedDecimal(erp)))
        LOG_ERROR_MSG(u"ApplyNvData failed to set ERPTime = %d", int{erp});

    // The pad count is read once because it feeds two elements, the pad's and the separation
    // roller's.
    const DWORD pad = nv.Get(NVRAMField::PadScanCount);
    const DWORD simplex = nv.Get(NVRAMField::ADFSingleModeScanCount);
    const DWORD duplex = nv.Get(NVRAMField::ADFDuplexModeScanCount);
    struct Counter {
        const WCHAR* element;
        unsigned long long value;
        const WCHAR* message;
    };
    // The leading 0ULL makes the ADF sum 64 bits wide: 4000000000 + 500000000 stays 4500000000,
    // where 32-bit addition would wrap to 205032704.
    const Counter counters[] = {
        {u"PadScanCount", pad, u"ApplyNvData failed to set PadScanCount = %d"},
        {u"SeparationRollerScanCount", pad, u"ApplyNvData failed to set SeparationRollerScanCount = %d"},
        {u"RollerScanCount", nv.Get(NVRAMField::RollerCount), u"ApplyNvData failed to set RollerCount = %d"},
        {u"ADFCount", 0ULL + simplex + duplex, u"ApplyNvData failed to set ADFSingleModeScanCount = %d"},
        {u"ADFSimplexCount", simplex, u"ApplyNvData failed to set ADFSingleModeScanCount = %d"},
        {u"ADFDuplexCount", duplex, u"ApplyNvData failed to set ADFDuplexModeScanCount = %d"},
        {u"ADFMultifeedCount", nv.Get(NVRAMField::MultifeedCount), u"ApplyNvData failed to set MultifeedCount = %d"},
        {u"ADFJamCount", nv.Get(NVRAMField::JamCount), u"ApplyNvData failed to set JamCount = %d"},
    };
    for (const Counter& counter : counters) {
        if (!hw.SetCounter(counter.element, counter.value)) {
            // The cast only fits the value to the message's %d; a count above 2147483647 is logged
            // as negative, while the element receives the full number.
            LOG_ERROR_MSG(counter.message, static_cast<int>(counter.value));
            return false;
        }
    }
    // Kept out of the table because its failure does not end the merge.
    const DWORD flatbed = nv.Get(NVRAMField::FletbedScanCount);
    if (!hw.SetCounter(u"FlatbedScanCount", flatbed))
        LOG_ERROR_MSG(u"ApplyNvData failed to set FlatbedScanCount = %d", static_cast<int>(flatbed));

    // From here on Set is called without a test for the element, so the names, IDs, versions and
    // dates are added when the document lacks them.
    if (!hw.Set(u"ProductName", m_strProductName)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set ProductName = %s", m_strProductName.c_str());
        return false;
    }
    if (!hw.Set(u"VendorName", m_strVendorName)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set VendorName = %s", m_strVendorName.c_str());
        return false;
    }
    if (!hw.Set(u"ModelID", MergedDecimal(m_dwProductID))) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set ProductID = %s", MergedDecimal(m_dwProductID).c_str());
        return false;
    }
    if (!hw.Set(u"VendorID", MergedDecimal(m_dwVendorID))) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set VendorID = %i", static_cast<int>(m_dwVendorID));
        return false;
    }
    if (!hw.Set(u"ScannerModel", m_strModelName)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set ModelName = %s", m_strModelName.c_str());
        return false;
    }
    // The field is cut at its first zero byte, so one that begins with zero gives an empty serial
    // number, which is still written.
    const std::u16string serial = TextUpToZero(nv.Get(NVRAMField::SN));
    if (!hw.Set(u"SerialNumber", serial)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set SerialNumber = %s", serial.c_str());
        return false;
    }
    const auto revision = m_EngineInq.Get(InquiryField::ProductReversion);
    // The log shows the first four bytes as one little-endian number, so the text "1.02" appears
    // as 32302E31. The document gets the readable text instead.
    LOG_INFO_MSG(u"ApplyNvData kFIRMWARE_VERSION %X ", static_cast<unsigned>(LoadLE32(revision.data())));
    const std::u16string firmware = TextUpToZero(revision);
    if (!hw.Set(u"FirmwareVersion", firmware)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set FirmwareVersion = %s", firmware.c_str());
        return false;
    }
    if (!hw.Set(u"DriverVersion", m_strDriverVersion)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set DriverVersion = %s", m_strDriverVersion.c_str());
        return false;
    }
    if (!hw.Set(u"TWAINDSVersion", m_strTWAINDSVersion)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set TWAINDSVersion = %s", m_strTWAINDSVersion.c_str());
        return false;
    }
    const std::u16string made =
        MergedDateText(nv.Get(NVRAMField::BornYear), nv.Get(NVRAMField::BornMonth), nv.Get(NVRAMField::BornDay));
    if (!hw.Set(u"DateOfManufacture", made)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set DateOfManufacture = %s", made.c_str());
        return false;
    }
    const std::u16string firstScan = MergedDateText(
        nv.Get(NVRAMField::FirstScanYear), nv.Get(NVRAMField::FirstScanMonth), nv.Get(NVRAMField::FirstScanDay));
    if (!hw.Set(u"DateOfFirstScan", firstScan)) {
        LOG_ERROR_MSG(u"ApplyNvData failed to set DateOfFirstScan = %s", firstScan.c_str());
        return false;
    }

    // This value travels the other way, out of the document into the object. With several
    // HardwareSettings elements the last one merged decides it.
    m_strDefaultFirmwareVersion = hw.Text(u"DefaultFirmwareVersion");
    // The result is ignored, so a failed write here does not fail the merge.
    hw.Set(u"CanUpdateFirmware", m_bCanUpdateFirmware ? u"1" : u"0");
    // Both the document and the scanner must know the imprinter: the element has to exist already
    // and bit 0x08 of the inquiry field has to be set. Otherwise the document stays as it is, and
    // no "0" is written.
    if (hw.Has(u"FrontPostImprinter") && (m_EngineInq.Get(InquiryField::Model156) & 0x08) != 0)
        hw.Set(u"FrontPostImprinter", u"1");
    return true;
}
