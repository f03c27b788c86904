// GetIndicator and SetIndicator: the scanner's segment indicator, named in
// the supported-settings document.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/panel/supported_element.h"
#include "driver/pyr_engine_lld.h"

namespace {

constexpr DWORD kLargestIndicatorValue = 9;
// Both directions exchange the indicator value as one DWORD, so a buffer under 4 bytes is refused
// and extra bytes are left alone.
constexpr size_t kIndicatorValueSize = 4;

}  // namespace

// Loads the named element and classifies it by its Type attribute. An LED passes with segment
// false, leaving the refusal to the caller; a Type that is neither Segment nor LED fails here. The
// operation name serves only to put the calling method into the log lines.
DWORD CPYREngineLLD::IndicatorType(const char16_t* operation, const WCHAR* strIndicator, bool& segment)
{
    segment = false;
    MSXML6StoreSTL store;
    // The loader's own code is passed up unchanged, so callers can return it directly.
    if (const DWORD loaded = LoadPanelElement(operation, strIndicator, store); loaded != LLD_ERR_OK) return loaded;
    const std::optional<std::u16string> type = ElementAttribute(store, u"Type");
    if (!type) {
        LOG_ERROR_MSG(u"%s failed to GetAttribute Type", operation);
        return LLD_ERR_INTERNAL;
    }
    if (*type != u"Segment" && *type != u"LED") {
        LOG_ERROR_MSG(u"%s failed because of unsupported Type = %s", operation, type->c_str());
        return LLD_ERR_INVALID_VALUE;
    }
    segment = *type == u"Segment";
    return LLD_ERR_OK;
}

DWORD CPYREngineLLD::GetIndicator(void* pvBufOut, size_t* pstActualSizeOut, const WCHAR* strIndicator)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetIndicator");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"strIndicator = %s", PathForLog(strIndicator));
    bool segment = false;
    // An open scanner is not enough: the caller must hold the lock before the scanner is asked.
    // The checks run from here in order, and the first one to fail decides the result, so an LED
    // element with a short buffer gives LLD_ERR_INVALID_PARAMETER, not LLD_ERR_INVALID_VALUE.
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"GetIndicator failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if ((result = IndicatorType(u"GetIndicator", strIndicator, segment)) != LLD_ERR_OK) {
        // logged
    } else if (pstActualSizeOut == nullptr || *pstActualSizeOut < kIndicatorValueSize || pvBufOut == nullptr) {
        LOG_ERROR_MSG(u"GetIndicator failed because *pstActualSizeOut = %d",
                      pstActualSizeOut != nullptr ? static_cast<int>(*pstActualSizeOut) : 0);
        result = LLD_ERR_INVALID_PARAMETER;
    } else if (!segment) {
        LOG_ERROR_MSG(u"GetIndicator failed because of unsupported Type = %s", u"LED");
        result = LLD_ERR_INVALID_VALUE;
    } else {
        // The timeout is a member of the shared scanner object and other operations set it to
        // different values, so it has to be set before the command goes out.
        m_EngineScanner.m_dwTimeout = m_dwShortTimeout;
        ButtonStatusRecord status{};
        if (ReadButtonStatusOfGeneration(m_EngineScanner, status)) {
            StoreDwordAt(pvBufOut, status.Get(ButtonStatusField::FuncNum));
            *pstActualSizeOut = kIndicatorValueSize;
        } else {
            // A failed read reports a size of zero and leaves the output buffer unwritten, whereas
            // the earlier refusals leave the caller's size as it was.
            LOG_ERROR_MSG(u"GetIndicator failed because ReadButtonStatus failed");
            *pstActualSizeOut = 0;
            result = m_EngineScanner.m_dwLastError;
        }
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::SetIndicator(const void* pvBufIn, size_t stSizeIn, const WCHAR* strIndicator)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"SetIndicator");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"stSizeIn = %d, strIndicator = %s", static_cast<int>(stSizeIn),
                     PathForLog(strIndicator));
    bool segment = false;
    // Read ahead of the checks so that the chain below can test it; the 0 used for a null or short
    // buffer never reaches the scanner, because that case is refused before the value is looked
    // at.
    const DWORD value = pvBufIn != nullptr && stSizeIn >= kIndicatorValueSize ? LoadDwordAt(pvBufIn) : 0;
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"SetIndicator failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (pvBufIn == nullptr || stSizeIn < kIndicatorValueSize) {
        LOG_ERROR_MSG(u"SetIndicator failed because *stSizeIn = %d", static_cast<int>(stSizeIn));
        result = LLD_ERR_INVALID_PARAMETER;
    } else if (value > kLargestIndicatorValue) {
        // Unsigned: a negative value is as far out of range as a large one.
        LOG_ERROR_MSG(u"SetIndicator failed because *pIn = %d", static_cast<int>(value));
        // The range is tested before the element is loaded, so a value such as 10 is refused
        // whatever indicator is named.
        result = LLD_ERR_INVALID_VALUE;
    } else if ((result = IndicatorType(u"SetIndicator", strIndicator, segment)) != LLD_ERR_OK) {
        // logged
    } else if (!segment) {
        LOG_ERROR_MSG(u"SetIndicator failed because of unsupported Type = %s", u"LED");
        result = LLD_ERR_INVALID_VALUE;
    } else {
        m_EngineScanner.m_dwTimeout = m_dwShortTimeout;
        // The value is at most 9 by now, so narrowing it to a byte loses nothing.
        if (!SendLEDNumOfGeneration(m_EngineScanner, static_cast<BYTE>(value & 0xFF))) {
            LOG_ERROR_MSG(u"SetIndicator failed because SendLEDNum failed");
            result = m_EngineScanner.m_dwLastError;
        }
    }
    FUNC_TRACE_END();
    return result;
}
