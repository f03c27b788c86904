// Reading the scanner's identity and configuration at an open: from the
// device in own mode (identity, imprinter, LCD strings, NVRAM, the power
// timers brought into the model's limits), from the process's identity
// cache in shared mode; then the settings object's Init and the texts the
// driver object keeps (serial number, firmware version).
#include "driver/api/lld_result_codes.h"
#include "driver/common/power_timeout_limits.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/power_timer_clamp.h"
#include "driver/session/process_session_state.h"
#include "driver/settings/scanner_identity_cache.h"

namespace {

constexpr BYTE kHasLCD = 0x01;  // identity byte 164
constexpr size_t kSerialLength = 24;
constexpr size_t kFirmwareVersionLength = 4;

// A narrow text field widened character by character, ending at its first
// zero byte and never longer than the field.
std::u16string WidenField(std::span<const std::uint8_t> field, size_t limit)
{
    std::u16string text;
    // The field's bytes are unsigned, so a byte of 0xE9 becomes U+00E9; nothing is sign-extended
    // and no code page is applied. A field filled to its limit needs no zero byte.
    for (size_t i = 0; i < field.size() && i < limit && field[i] != 0; ++i) text.push_back(field[i]);
    return text;
}

// The string information header: the string count (16 bits at byte 8) and
// the 32-bit value at byte 4, in host order.
constexpr WordField kLCDStringCount{8};
constexpr DWordField kLCDHeaderValue{4};

}  // namespace

// Each step runs only while result is still LLD_ERR_OK, so the first failure skips everything
// after it and is what the caller gets. Steps already done are not undone: the settings object may
// hold the imprinter records, and the process the LCD strings, although the call fails later. The
// two local records carry the data: either source fills inquiry and nvram, and the part after the
// branch reads nothing but these.
DWORD CPYREngineLLD::GetScannerCfg(bool bFromDevice)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetScannerCfg");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"fromDevice = %d", bFromDevice ? 1 : 0);
    // The reason of a failed command; never 0, so that a failure is not
    // taken for success.
    const auto lastError = [this] {
        return m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
    };

    EngineInquiryData inquiry;
    EngineNVRAMData nvram;
    if (!bFromDevice) {
        // No command has run on this path whose error could be reported, so a missing cache entry
        // gives the general internal error.
        if (!GetCachedScannerIdentity(inquiry, nvram)) result = LLD_ERR_INTERNAL;
    } else {
        // Five short timeouts for the inquiry. The value stays set on the command layer after this
        // call; the three Send methods further down replace it with the normal timeout when they
        // run.
        m_EngineScanner.m_dwTimeout = 5 * m_dwShortTimeout;
        const bool inquired = InquiryOfGeneration(m_EngineScanner, inquiry);
        const BYTE qualifier = inquiry.Get(InquiryField::ProductQualifier);
        // The qualifier is looked at even when the inquiry failed, and a failure counts only if it
        // is not 6. With a failed command and qualifier 6 the open goes on with the record as it
        // stands.
        if (!inquired && qualifier != 6) {
            LOG_ERROR_MSG(u"GetScannerCfg failed because EngineInq.ProductQualifier=%d", static_cast<int>(qualifier));
            result = lastError();
        }
        if (result == LLD_ERR_OK && m_EngineScanner.m_bUltrasonicControlSupported) {
            m_pSettings->SetDFDSensorsSelectable(true);
        }
        if (result == LLD_ERR_OK && m_EngineScanner.m_bHasImprinter) {
            ImprInquiryRecord imprInquiry;
            ImprInfoRecord imprInfo;
            ImprNVMDataRecord imprNVM;
            // The order of these tests matters, as each read is sent only after the one before it
            // succeeded. An imprinter on a scanner without the new command set fails here before
            // any imprinter command goes out; the result is then the last error the command layer
            // holds, or LLD_ERR_INTERNAL when that is 0.
            if (!m_EngineScanner.m_bNewCommandSet || !GetImprInquiryOfGeneration(m_EngineScanner, imprInquiry)) {
                LOG_ERROR_MSG(u"GetImprInquiry failed");
                result = lastError();
            } else if (!GetImprInfoOfGeneration(m_EngineScanner, imprInfo)) {
                LOG_ERROR_MSG(u"GetImprInfo failed");
                result = lastError();
            } else if (!GetImprNVMDataOfGeneration(m_EngineScanner, imprNVM) ||
                       !ReadImprInkRemainingOfGeneration(m_EngineScanner, m_ImprinterInkLevel)) {
                LOG_ERROR_MSG(u"GetImprNVMData failed");
                result = lastError();
            } else {
                // Reached only after all four reads succeeded, so the settings object gets the
                // three records together or not at all. The ink level does not pass through here:
                // its read fills the member directly.
                m_pSettings->InitImprInquiry(imprInquiry, imprInfo, imprNVM);
            }
        }
        if (result == LLD_ERR_OK && (inquiry.Get(ByteField{164}) & kHasLCD) != 0) {
            bool loaded = false;
            {
                // The lock covers just the look at the flag. It must be released before the reads
                // below, because an open's commands go outside the session lock.
                SessionLockGuard guard(SessionLock());
                loaded = ProcessSession().lcdStringsLoaded;
            }
            if (!loaded) {
                LCDStringInfoHeader header;
                std::vector<BYTE> strings;
                if (!ReadLCDStringInfoHeaderOfGeneration(m_EngineScanner, header)) {
                    LOG_ERROR_MSG(u"ReadLCDStringInfoHeader failed");
                    result = lastError();
                } else {
                    // The buffer is sized from the header before the data is read: 3 strings give
                    // 7 + 260 * 3 = 787 bytes, and none still gives 7. As the count has 16 bits,
                    // the size cannot exceed 17,039,107 bytes.
                    strings.assign(7 + 260 * static_cast<size_t>(header.Get(kLCDStringCount)), 0);
                    if (!ReadLCDStringDataAllOfGeneration(m_EngineScanner, strings)) {
                        LOG_ERROR_MSG(u"ReadLCDSpecifyStringDataAll failed");
                        result = lastError();
                    }
                }
                if (result == LLD_ERR_OK) {
                    SessionLockGuard guard(SessionLock());
                    ProcessSessionState& process = ProcessSession();
                    // The flag is tested again because another object may have loaded the strings
                    // while the lock was free. The first one to get here wins and the later copy
                    // is dropped. Data and header value are stored before the flag is set, all
                    // under one hold of the lock, so whoever sees the flag set under the lock also
                    // sees both.
                    if (!process.lcdStringsLoaded) {
                        process.lcdStrings = std::move(strings);
                        process.lcdHeaderValue = header.Get(kLCDHeaderValue);
                        process.lcdStringsLoaded = true;
                    }
                }
            }
        }
        if (result == LLD_ERR_OK) {
            // Cleared first so that a BornDay other than 0 can only come from this read. The test
            // below relies on it: a failed read is accepted when BornDay was filled in, and fails
            // the open only when it is still 0.
            nvram.Clear();
            if (!ReadNVRAMOfGeneration(m_EngineScanner, nvram) && nvram.Get(NVRAMField::BornDay) == 0) {
                LOG_ERROR_MSG(u"GetScannerCfg failed because EngineNVMData.BornDay=%d",
                              static_cast<int>(nvram.Get(NVRAMField::BornDay)));
                result = lastError();
            }
        }
        if (result == LLD_ERR_OK) {
            PowerTimerRules rules;
            rules.limitFlags = LoadPowerTimeoutLimits();
            rules.limits = CurrentPowerTimeoutLimits();
            rules.hasPowerOffTimer = HasPowerOffTimer(inquiry);
            rules.hasERPTimer = HasERPTimer(inquiry);
            // The setting is asked for only when the scanner has a power-off timer; without one
            // the rule stays false.
            rules.powerOffDisabled = rules.hasPowerOffTimer && IsPowerOffDisabled();
            PowerTimerValues values{nvram.Get(NVRAMField::PowerSavingTime), nvram.Get(NVRAMField::PowerOffTime),
                                    nvram.Get(NVRAMField::ERPTime)};
            // The three callbacks send a changed time to the device, in the order sleep, off, ERP.
            // Nothing from this call reaches result, so a timer command that fails does not fail
            // the open.
            ClampPowerTimers(rules, values,
                             {[this](WORD v) { return SendPowerSavingTime(v); },
                              [this](WORD v) { return SendPowerOffTime(v); },
                              [this](WORD v) { return SendERPTime(v); }});
            // Init below is handed nvram, so the record must carry the values as the clamping left
            // them; otherwise the settings would start from the times first read from the device.
            nvram.Set(NVRAMField::PowerSavingTime, values.sleep);
            nvram.Set(NVRAMField::PowerOffTime, values.off);
            nvram.Set(NVRAMField::ERPTime, values.erp);
        }
    }

    if (result == LLD_ERR_OK) {
        // The conversions that Init starts read the imprinter's settings
        // only when one is fitted.
        bool imprinterPresent = false;
        // The return value is not used: if the call leaves the flag alone, the imprinter counts as
        // absent.
        FindImprinter(imprinterPresent);
        m_pSettings->SetPostImprinterPresent(imprinterPresent);
        m_pSettings->SetCanUpdateFirmware(GetModelOption());
        if (!m_pSettings->Init(inquiry, nvram, m_strTwainVersion.c_str(), m_strDriverVersion.c_str(), this)) {
            LOG_ERROR_MSG(u"GetScannerCfg failed because Init() failed");
            result = LLD_ERR_INTERNAL;
        }
    }
    if (result == LLD_ERR_OK) {
        m_pSettings->SetLineAlignments(m_dwLineAlignment);
        // Taken only after Init succeeded, so a failed call leaves the earlier texts in place.
        // Both modes have filled the same two records by now, and the texts come from the cache or
        // the device alike.
        m_strSerialNumber = WidenField(nvram.Get(NVRAMField::SN), kSerialLength);
        m_strFirmwareVersion = WidenField(inquiry.Get(InquiryField::ProductReversion), kFirmwareVersionLength);
    }
    FUNC_TRACE_END();
    return result;
}

// One of the three callbacks given to ClampPowerTimers. Each sets the normal timeout itself, since
// GetScannerCfg has left its own longer or shorter one on the command layer.
bool CPYREngineLLD::SendPowerSavingTime(WORD wMinutes)
{
    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
    return SendPowerSavingTimeOfGeneration(m_EngineScanner, wMinutes);
}

bool CPYREngineLLD::SendPowerOffTime(WORD wMinutes)
{
    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
    return SendPowerOffTimeOfGeneration(m_EngineScanner, wMinutes);
}

bool CPYREngineLLD::SendERPTime(WORD wMinutes)
{
    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
    return SendERPTimeOfGeneration(m_EngineScanner, wMinutes);
}

// The answer is the tray-height capability of the command layer, whatever the general name
// suggests.
bool CPYREngineLLD::GetCommandFlag() { return m_EngineScanner.m_bTrayHeightSupported; }

bool CPYREngineLLD::HasPowerOffTimer(const EngineInquiryData& inquiry)
{
    // Both bits of the mask must be set: 0x05 and 0x07 give true, 0x04 or 0x01 alone gives false.
    return (inquiry.Get(ByteField{149}) & 0x05) == 0x05;
}

// Shares byte 164 with the LCD flag, so a value of 0x09 means both an LCD and an ERP timer.
bool CPYREngineLLD::HasERPTimer(const EngineInquiryData& inquiry) { return (inquiry.Get(ByteField{164}) & 0x08) != 0; }

// GetScannerCfg passes this answer to SetCanUpdateFirmware before Init.
bool CPYREngineLLD::GetModelOption() { return false; }
