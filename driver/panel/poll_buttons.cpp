// PollButtons and PollButton: the latched presses as a Buttons document, and
// the state of one button named in the supported-settings document,
// including the buttons of the document-feed-detection panel.
#include <string>

#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/panel/button_latch.h"
#include "driver/panel/supported_element.h"
#include "driver/pyr_engine_lld.h"

namespace {

// DFD panel states the engine reports.
constexpr BYTE kDFDIgnoreState = 1;
constexpr BYTE kDFDRetryState = 2;
constexpr BYTE kDFDStopState = 3;

bool IsDFDType(const std::u16string& type) { return type == u"DFDIgnore" || type == u"DFDStop" || type == u"DFDRetry"; }

// Expects a type that IsDFDType accepted: any text other than the first two falls through to the
// retry state.
BYTE DFDStateOf(const std::u16string& type)
{
    if (type == u"DFDIgnore") return kDFDIgnoreState;
    if (type == u"DFDStop") return kDFDStopState;
    return kDFDRetryState;
}

// "Button" followed by a decimal number; the number, capped above 16 so a
// long one still reads as out of range; no value for any other text.
std::optional<unsigned> ButtonNumberOf(const std::u16string& id)
{
    static constexpr std::u16string_view kPrefix = u"Button";
    // A bare "Button" without digits is refused here, so the loop below sees at least one
    // character.
    if (id.size() <= kPrefix.size() || id.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    unsigned number = 0;
    for (std::size_t i = kPrefix.size(); i < id.size(); ++i) {
        const char16_t c = id[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        // Once the number exceeds the limit, further digits are still checked but no longer added,
        // which rules out overflow. "Button170" goes 1, 17 and stays 17; "Button12x" still yields
        // no value because of its last character.
        if (number <= kLatchedButtons) number = number * 10 + static_cast<unsigned>(c - u'0');
    }
    return number;
}

}  // namespace

// The returned BSTR belongs to the caller: PollButtons frees it itself, LoadPanelElement hands it
// to LoadSupportedElement, which frees it.
BSTR CPYREngineLLD::SupportedDocumentForPanel() { return m_pSettings->GetSupported(); }

bool CPYREngineLLD::ReportsButtonEvents() const
{
    return (m_pSettings->InquiryData().Get(InquiryField::AbilityEx2) & InquiryBit::ReportsButtonEvents) != 0;
}

// The checks run in a fixed order, session state, ability bit, supported document, output pointer,
// and the first that fails decides the result code.
DWORD CPYREngineLLD::PollButtons(BSTR* pstrOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"PollButtons");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"PollButton failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (!ReportsButtonEvents()) {
        LOG_ERROR_MSG(u"PollButton failed because AbilityEx2 is %d",
                      static_cast<int>(m_pSettings->InquiryData().Get(InquiryField::AbilityEx2)));
        result = LLD_ERR_INVALID_VALUE;
    } else if (BSTR supported = SupportedDocumentForPanel(); supported == nullptr) {
        LOG_ERROR_MSG(u"PollButton failed because GetSupported failed");
        result = LLD_ERR_INTERNAL;
    } else {
        // Only the existence of the document matters for this request, so its text is released
        // unread.
        SysFreeString(supported);
        if (pstrOut == nullptr) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            // The presses are taken only after pstrOut proved usable; a call with a null pointer
            // leaves the latch alone.
            const std::u16string document = TakeButtonsDocument(m_pSettings->IsFlatbedSource());
            *pstrOut = SysAllocStringLen(document.data(), static_cast<UINT>(document.size()));
            // SysAllocStringLen gives null only when memory runs out, so an empty document still
            // counts as success.
            if (*pstrOut == nullptr) result = LLD_ERR_NO_MEMORY;
        }
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::PollButton(void* pvBufOut, const WCHAR* strButton)
{
    DWORD result = LLD_ERR_OK;
    DWORD state = 0;
    FUNC_TRACE(u"PollButton");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"strButton = %s", PathForLog(strButton));
    result = PollButtonState(strButton, state);
    // A failed poll writes 0 over the caller's four bytes, so no stale state remains there. A null
    // buffer is accepted, and the poll with its side effects still takes place.
    if (pvBufOut != nullptr) StoreDwordAt(pvBufOut, result == LLD_ERR_OK ? state : 0);
    FUNC_TRACE_END();
    return result;
}

// Reads the element's Type first, because it decides which rules apply: ordinary buttons need a
// locked session and come from the latch, DFD types go either to the device or to the latch
// depending on SubType. The state stays 0 unless a press is found, and LLD_ERR_OK with state 0
// means "not pressed".
DWORD CPYREngineLLD::PollButtonState(const WCHAR* strButton, DWORD& state)
{
    state = 0;
    if (!ReportsButtonEvents()) {
        LOG_ERROR_MSG(u"PollButton failed because AbilityEx2 is %d",
                      static_cast<int>(m_pSettings->InquiryData().Get(InquiryField::AbilityEx2)));
        return LLD_ERR_INVALID_VALUE;
    }
    MSXML6StoreSTL store;
    if (const DWORD loaded = LoadPanelElement(u"PollButton", strButton, store); loaded != LLD_ERR_OK) return loaded;
    const std::optional<std::u16string> type = ElementAttribute(store, u"Type");
    if (!type) {
        LOG_ERROR_MSG(u"PollButton failed to GetAttribute ID");
        return LLD_ERR_INTERNAL;
    }

    if (!IsDFDType(*type)) {
        if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
            LOG_ERROR_MSG(u"PollButton failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
            return LLD_ERR_WRONG_SEQUENCE;
        }
        const std::optional<std::u16string> id = ElementAttribute(store, u"ID");
        if (!id) {
            LOG_ERROR_MSG(u"PollButton failed to GetAttribute ID");
            return LLD_ERR_INTERNAL;
        }
        const std::optional<unsigned> number = ButtonNumberOf(*id);
        if (!number) {
            LOG_ERROR_MSG(u"PollButton failed because of bad format of strN - %s", id->c_str());
            return LLD_ERR_INTERNAL;
        }
        // Valid indexes run from 0 to kLatchedButtons - 1. A well-formed number beyond that is the
        // caller's invalid value, while an ID that does not parse is reported as an internal
        // error.
        if (*number >= kLatchedButtons) {
            LOG_ERROR_MSG(u"PollButton failed because of bad button index - %d", static_cast<int>(*number));
            return LLD_ERR_INVALID_VALUE;
        }
        state = TakeLatchedButton(*number);
        return LLD_ERR_OK;
    }

    // DFD buttons answer in any state of the session.
    if (ElementAttribute(store, u"SubType") == std::optional<std::u16string>(u"DFD3Button")) {
        // The device gives one state for all three DFD types, but each poll asks about one type.
        // The state is therefore held in m_byDFDButtonState until the matching type is polled, and
        // the device is not asked again before that. If it reports 3, a poll for DFDRetry answers
        // 0 and keeps the 3; the next poll for DFDStop answers 1 and clears it.
        if (m_byDFDButtonState == 0) {
            BYTE reported = 0;
            m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
            if (!GetDFDButtonOfGeneration(m_EngineScanner, reported)) {
                LOG_ERROR_MSG(u"PollButton failed because GetDFDButton failed");
                return m_EngineScanner.m_dwLastError;
            }
            // Zero means no selection was made, so there is nothing to reset on the device or to
            // hold.
            if (reported == 0) return LLD_ERR_OK;
            if (!SendResetDFDSelectionOfGeneration(m_EngineScanner)) {
                LOG_ERROR_MSG(u"PollButton failed because GetDFDButton failed");
                return m_EngineScanner.m_dwLastError;
            }
            // Stored only after the reset succeeded; when the reset fails the member stays 0 and
            // the next poll asks the device again.
            m_byDFDButtonState = reported;
        }
        if (m_byDFDButtonState == DFDStateOf(*type)) {
            state = 1;
            m_byDFDButtonState = 0;
        }
        return LLD_ERR_OK;
    }

    // Without the DFD3Button subtype the answer comes from the button latch: one kind of press
    // stands for DFDIgnore, the other for DFDStop. DFDRetry has no counterpart here and reads 0.
    if (*type == u"DFDIgnore" && TakeFirstLatchedPress(kButtonShortPress)) state = 1;
    if (*type == u"DFDStop" && TakeFirstLatchedPress(kButtonLongPress)) state = 1;
    return LLD_ERR_OK;
}
