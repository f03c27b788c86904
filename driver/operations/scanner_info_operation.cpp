// The information request: the PYRScanner document with the scanner's
// counters fresh from its NVRAM when the scanner can be locked at once, else
// from this object's NVRAM copy.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scanner_info_document.h"
#include "driver/scanner_lld.h"
#include "driver/settings/scanner_identity_cache.h"

namespace {

// The caller owns the returned string and frees it with SysFreeString; null means the allocation
// failed.
BSTR NewComString(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

// Refreshes the NVRAM copy in m_pSettings if the scanner is or can be locked, then gathers names,
// versions, counters and abilities into a ScannerInfoSource and turns that into the document.
// Failing to get the lock is no error; a failed NVRAM read under the lock can be.
DWORD CPYREngineLLD::GetScannerInfoString(BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetScannerInfoString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    // Cleared before any check, so that after an error the caller holds null and not a stale
    // pointer it might free.
    if (pstrXMLOut != nullptr) *pstrXMLOut = nullptr;
    if (m_ulStatus == PYRLLD_STATUS_CLOSED) {
        LOG_ERROR_MSG(u"GetScannerInfoString failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (pstrXMLOut == nullptr) {
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // Open without a lock: try to take the scanner without waiting; when
        // another holder has it, the copy answers.
        bool automaticLock = false;
        // A session that is already locked skips this and keeps its lock. automaticLock records
        // that the lock was taken by this call and has to be given back below.
        if (m_ulStatus == PYRLLD_STATUS_OPEN) {
            const DWORD noWait = 0;
            automaticLock = LockScanner(&noWait, sizeof noWait) == LLD_ERR_OK;
        }
        // The status is looked at again because the lock may have been taken just above; a
        // client's own lock leads here too.
        if (m_ulStatus == PYRLLD_STATUS_LOCKED) {
            m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
            EngineNVRAMData nvram;
            // Both conditions are needed to fail: a read reported as failed is still accepted if
            // it filled in a nonzero BornDay, and a successful read is accepted even with BornDay
            // 0.
            if (!ReadNVRAMOfGeneration(m_EngineScanner, nvram) && nvram.Get(NVRAMField::BornDay) == 0) {
                LOG_ERROR_MSG(u"GetScannerInfoString failed because EngineNVMData.BornDay=%d",
                              static_cast<int>(nvram.Get(NVRAMField::BornDay)));
                result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
            } else {
                // The document below takes its counters from this copy, and ResetScannerCounter
                // bases the block it writes on it.
                m_pSettings->SetNVRAMData(nvram);
                CacheScannerIdentity(m_pSettings->InquiryData(), nvram);
            }
        }
        // Runs after a failed read as well, so a lock taken by this call does not outlast it.
        if (automaticLock) UnlockScanner();

        // Also reached without a lock, where result is still LLD_ERR_OK and the older copy
        // supplies the counters.
        if (result == LLD_ERR_OK) {
            ScannerInfoSource source;
            source.productName = m_pSettings->ProductName();
            source.vendorName = m_pSettings->VendorName();
            source.productID = m_pSettings->ProductID();
            source.vendorID = m_pSettings->VendorID();
            source.modelName = m_pSettings->ModelName();
            source.serialNumber = m_strSerialNumber;
            source.firmwareVersion = m_strFirmwareVersion;
            source.driverVersion = m_strDriverVersion;
            source.twainVersion = m_strTwainVersion;
            source.nvram = m_pSettings->NVRAMData();
            EngineInquiryData inquiry = m_pSettings->InquiryData();
            source.hasPowerOffTimer = HasPowerOffTimer(inquiry);
            source.hasERPTimer = HasERPTimer(inquiry);
            // Without tray support trayHeight keeps the default of ScannerInfoSource.
            if (m_EngineScanner.m_bTrayHeightSupported) {
                if (m_EngineScanner.m_bNewCommandSet) {
                    InputTrayAbility ability;
                    // Set again before this read, since the timeout is shared by all commands of
                    // the engine and the locked branch above may not have run.
                    m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
                    m_EngineScanner.ReadInputTrayAbility(ability);
                    source.trayHeight = ability.Get(InputTrayField::CurrentHeight);
                } else {
                    // The classic generation has no tray record to read: the
                    // height this object last set.
                    source.trayHeight = m_wTrayHeight;
                }
            }
            source.canUpdateFirmware = m_pSettings->CanUpdateFirmware();
            source.defaultFirmwareVersion = m_pSettings->GetDefaultFirmwareVersion();
            source.hasImprinter = m_EngineScanner.m_bHasImprinter;
            if (source.hasImprinter && m_EngineScanner.m_bNewCommandSet) {
                std::array<BYTE, 2> ink{};
                m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
                // Set only after a successful read, so the zeros the array starts with are not
                // passed on as an ink level.
                if (m_EngineScanner.ReadImprInkRemainingNew(ink)) source.inkRemaining = std::make_pair(ink[0], ink[1]);
            }
            *pstrXMLOut = NewComString(BuildScannerInfoDocument(source));
            if (*pstrXMLOut == nullptr) result = LLD_ERR_NO_MEMORY;
        }
    }
    FUNC_TRACE_END();
    return result;
}

// Lets the base class build the document, then replaces it with the one extended by
// WithClearRollerScanCount.
DWORD CScannerLLD::GetScannerInfoString(BSTR* pstrXMLOut)
{
    DWORD result = CPYREngineLLD::GetScannerInfoString(pstrXMLOut);
    // The result is tested first for a reason: a null pstrXMLOut makes the base class answer an
    // error, so the pointer is not followed in that case.
    if (result == LLD_ERR_OK && *pstrXMLOut != nullptr) {
        // The extended text has to be made before the first string is freed, because it is built
        // from it.
        const std::u16string document = WithClearRollerScanCount(*pstrXMLOut);
        SysFreeString(*pstrXMLOut);
        *pstrXMLOut = NewComString(document);
        // The old string is gone by now, so a failed allocation leaves the caller with null and
        // LLD_ERR_NO_MEMORY.
        if (*pstrXMLOut == nullptr) result = LLD_ERR_NO_MEMORY;
    }
    return result;
}
