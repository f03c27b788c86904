// ResetScannerCounter: one usage counter of the scanner's NVRAM, named by
// an XPath into the information document, set to the caller's value. The
// whole block is written; the cached copy changes only once the scanner
// took it.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/byte_order.h"
#include "driver/maintenance/counter_fields.h"
#include "driver/pyr_engine_lld.h"
#include "driver/settings/scanner_identity_cache.h"
#include "support/xml/msxml6_store_stl.h"

namespace {

// Gives the %s of trace and log lines a string when the client passed no XPath.
const char16_t* TextOrEmpty(const WCHAR* text) { return text != nullptr ? text : u""; }

}  // namespace

// Resolves the XPath against a freshly built information document, so a path that selects nothing
// there is refused before anything is written. The selected element's name, not the path, then
// picks the field. The value need not be 0: the bytes FA 00 00 00 set the counter to 250.
DWORD CPYREngineLLD::ResetScannerCounter(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"ResetScannerCounter");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"stSizeIn = %d, strCounter = %s", static_cast<int>(stSizeIn),
                     TextOrEmpty(strXMLIn));
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"ResetScannerCounter failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (pvBufIn == nullptr || stSizeIn < 4) {
        LOG_ERROR_MSG(u"ResetScannerCounter failed because stSizeIn = %d", static_cast<int>(stSizeIn));
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        BSTR info = nullptr;
        // Does two jobs: it supplies the document for the XPath and, as the session is locked,
        // reads the scanner's NVRAM into m_pSettings, from where the block to be edited is taken
        // below.
        result = GetScannerInfoString(&info);
        if (result != LLD_ERR_OK) {
            LOG_ERROR_MSG(u"ResetScannerCounter failed because GetScannerInfoString failed");
        } else {
            MSXML6StoreSTL store;
            std::u16string name;
            const bool parsed = info != nullptr && store.Initialize() && store.ParseXML(info);
            if (!parsed) {
                LOG_ERROR_MSG(u"ResetScannerCounter failed because ParseXML failed");
                result = LLD_ERR_INTERNAL;
            } else if (strXMLIn == nullptr || !store.SetContext(strXMLIn)) {
                LOG_ERROR_MSG(u"ResetScannerCounter failed because SetContext failed - %s", TextOrEmpty(strXMLIn));
                result = LLD_ERR_INVALID_VALUE;
            } else if (!store.GetCurrentNodeName(name)) {
                // strXMLIn can be logged as it is here, since the SetContext branch has already
                // turned away null.
                LOG_ERROR_MSG(u"ResetScannerCounter failed because GetCurrentNodeName failed - %s", strXMLIn);
                result = LLD_ERR_INVALID_VALUE;
            } else if (const auto field = CounterFieldOf(name); !field) {
                LOG_ERROR_MSG(u"ResetScannerCounter failed because of unsupported counter - %s", name.c_str());
                result = LLD_ERR_INVALID_VALUE;
            } else {
                // Works on a copy of the current block: the write sends all fields, so the ones
                // not being set must carry their present values.
                EngineNVRAMData nvram = m_pSettings->NVRAMData();
                nvram.Set(*field, LoadLE32(static_cast<const BYTE*>(pvBufIn)));
                m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
                if (m_EngineScanner.WriteNVRAM(nvram)) {
                    m_pSettings->SetNVRAMData(nvram);
                    // Renews the identity cache only where one exists already; a counter change
                    // does not create it.
                    if (IsScannerIdentityCached()) CacheScannerIdentity(m_pSettings->InquiryData(), nvram);
                } else {
                    LOG_ERROR_MSG(u"ResetScannerCounter failed because SendNVRAM failed");
                    // A failed write must not answer success, so a last error of 0 becomes
                    // LLD_ERR_INTERNAL.
                    result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
                }
            }
        }
        // The one release for every branch above, including a failed GetScannerInfoString, which
        // may leave info null.
        if (info != nullptr) SysFreeString(info);
    }
    FUNC_TRACE_END();
    return result;
}
