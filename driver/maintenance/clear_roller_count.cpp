// The J82's roller-cleaning counter: ClearRollerScanCount is the ADF pages
// fed since FlatbedScanCount was last set to the ADF count, so resetting it
// (to 0, the only value taken) stores the current ADF count there.
#include <optional>
#include <string_view>

#include "driver/api/lld_result_codes.h"
#include "driver/common/byte_order.h"
#include "driver/scanner_lld.h"
#include "support/xml/msxml6_store_stl.h"

namespace {

// A decimal count: missing, unreadable or negative texts give 0, and larger
// numbers than a counter holds give its largest value.
DWORD CountOf(std::u16string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
    if (at < text.size() && text[at] == u'-') return 0;
    if (at < text.size() && text[at] == u'+') ++at;
    unsigned long long value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        digits = true;
        value = value * 10 + static_cast<unsigned>(text[at] - u'0');
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return digits ? static_cast<DWORD>(value) : 0;
}

}  // namespace

DWORD CScannerLLD::ResetScannerCounter(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn)
{
    if (strXMLIn == nullptr ||
        std::u16string_view(strXMLIn).find(u"ClearRollerScanCount") == std::u16string_view::npos) {
        return CPYREngineLLD::ResetScannerCounter(pvBufIn, stSizeIn, strXMLIn);
    }
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"CScannerLLD::ResetScannerCounter");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"stSizeIn = %d, strCounter = %s", static_cast<int>(stSizeIn), strXMLIn);
    // The size is looked at before the value it announces.
    if (pvBufIn == nullptr || stSizeIn < 4) {
        LOG_ERROR_MSG(u"ResetScannerCounter failed because stSizeIn = %d", static_cast<int>(stSizeIn));
        result = LLD_ERR_INVALID_PARAMETER;
    } else if (const DWORD value = LoadLE32(static_cast<const BYTE*>(pvBufIn)); value != 0) {
        LOG_ERROR_MSG(u"ResetScannerCounter failed because *pIn = %d", static_cast<int>(value));
        result = LLD_ERR_INVALID_VALUE;
    } else {
        BSTR info = nullptr;
        result = CPYREngineLLD::GetScannerInfoString(&info);
        if (result == LLD_ERR_OK) {
            DWORD adfCount = 0;
            MSXML6StoreSTL store;
            std::u16string text;
            if (info != nullptr && store.Initialize() && store.ParseXML(info) &&
                store.SetContext(u"/PYRScanner/ADFCount") && store.GetText(text)) {
                adfCount = CountOf(text);
            }
            // The reset's answer is what the write answered.
            const BYTE value[4] = {static_cast<BYTE>(adfCount), static_cast<BYTE>(adfCount >> 8),
                                   static_cast<BYTE>(adfCount >> 16), static_cast<BYTE>(adfCount >> 24)};
            result = CPYREngineLLD::ResetScannerCounter(value, sizeof value, u"/PYRScanner/FlatbedScanCount");
        }
        if (info != nullptr) SysFreeString(info);
    }
    FUNC_TRACE_END();
    return result;
}
