// HAL requests of the page base, and the edits of the settings documents.
#include "hal/api/hal_control_codes.h"
#include "platform/com/variant.h"
#include "platform/qtwin/qt_wide_text.h"
#include "support/xml/xml_store.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

using platform::qtwin::ToWide;

namespace {

// The supported settings of the HAL, loaded into the store.
HRESULT LoadSupportedSettings(CQHScannerQTModuleBase& page, MSXML6StoreSTL& store)
{
    // The HAL allocates this string and the function owns it from then on. It is freed once on the
    // shared path below, before either return; SysFreeString accepts null.
    BSTR supported = nullptr;
    const HRESULT hr = page.SendHALControl(PYRHAL_CC_GET_SUPPORTED, nullptr, &supported, nullptr, nullptr);
    const bool loaded = hr == S_OK && supported != nullptr && store.ParseXML(supported);
    SysFreeString(supported);
    // A success code such as S_FALSE goes back unchanged, so callers have to compare with S_OK and
    // not merely test for failure. S_OK with null or unparsable text becomes E_FAIL.
    if (hr != S_OK) return hr;
    return loaded ? S_OK : E_FAIL;
}

HRESULT SendCurrentSettings(CQHScannerQTModuleBase& page, MSXML6StoreSTL& store)
{
    std::u16string xml;
    if (!store.GetXML(xml)) return E_FAIL;
    // The BSTR is made with an explicit length and stays owned here, so it is freed after the call
    // whatever the HAL answers.
    BSTR text = SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size()));
    const HRESULT hr = page.SendHALControl(PYRHAL_CC_SET_CURRENT, text, nullptr, nullptr, nullptr);
    SysFreeString(text);
    return hr;
}

}  // namespace

// Forwards one request to m_hal and returns its result, or E_NOINTERFACE while no HAL is held.
// Pointers the caller leaves null are replaced by locals, so the HAL gets a valid address for each
// of the last three parameters. Text returned through xmlOut belongs to the caller, who must free
// it.
HRESULT CQHScannerQTModuleBase::SendHALControl(LONG controlCode, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT* out)
{
    HRESULT hr = S_OK;
    FUNC_TRACE(u"SendHALControl");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr,
                     u"lControlCode = [0x%08X], strXMLIn=%s, pstrXMLOut=[0x%08X], pvBufIn=[0x%08X], pvBufOut=[0x%08X]",
                     controlCode, xmlIn != nullptr ? xmlIn : u"NULL",
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(xmlOut)),
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(in)),
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(out)));
    BSTR* outputParam = xmlOut;
    FUNC_TRACE_OUTPUTS(u"*pstrXMLOut=[0x%08X]", &outputParam, FTP_DWORD);
    if (m_hal == nullptr) {
        hr = E_NOINTERFACE;
        FUNC_TRACE_END();
        return hr;
    }
    BSTR localOut = nullptr;
    VARIANT localIn;
    VARIANT localOutValue;
    VariantInit(&localIn);
    VariantInit(&localOutValue);
    hr = m_hal->Control(controlCode, xmlIn, xmlOut != nullptr ? xmlOut : &localOut, in != nullptr ? in : &localIn,
                        out != nullptr ? out : &localOutValue);
    if (FAILED(hr)) {
        LOG_ERROR_MSG(u"SendHALControl Exception caught. Error = 0x%08X, Description: %s", static_cast<unsigned>(hr),
                      u"");
    }
    // Set only when the caller passed no xmlOut and the HAL returned text all the same; without
    // this it would leak.
    if (localOut != nullptr) {
        LOG_WARN_MSG(u"SendHALControl losing orphaned XML output: %s", localOut);
        SysFreeString(localOut);
    }
    VariantClear(&localIn);
    VariantClear(&localOutValue);
    FUNC_TRACE_END();
    return hr;
}

// Marks each listed value as current or not in a fresh copy of the supported settings, then sends
// the whole document back. A value without a matching node ends the call with E_FAIL before
// anything is sent, so the HAL never gets half of the map.
HRESULT CQHScannerQTModuleBase::SetEnumCurrentValues(const QString& basePath, const QMap<QString, bool>& values,
                                                     bool signal)
{
    if (!IsUserAdmin()) {
        LOG_WARN_MSG(u"SetEnumCurrentValues refused for a user without elevated administrator rights");
        return E_ACCESSDENIED;
    }
    MSXML6StoreSTL store;
    const HRESULT loaded = LoadSupportedSettings(*this, store);
    if (loaded != S_OK) return loaded;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // With basePath "/A/B" and key "200" the path is /A/B/Enum/Value[.='200'], the Value
        // element whose text is 200.
        const std::u16string path =
            ToWide(basePath + QStringLiteral("/Enum/Value[.='") + it.key() + QStringLiteral("']"));
        if (!store.SetContext(path.c_str()) || !store.SetAttribute(u"IsCurrent", it.value() ? u"true" : u"false")) {
            return E_FAIL;
        }
    }
    const HRESULT hr = SendCurrentSettings(*this, store);
    // Listeners hear of the change only after the HAL returned S_OK, and a caller can pass signal
    // as false to suppress it.
    if (hr == S_OK && signal) moduleSettingsHaveChanged(this);
    return hr;
}

void CQHScannerQTModuleBase::OnSettingsChangedTimer()
{
    if (!IsUserAdmin()) {
        LOG_WARN_MSG(u"OnSettingsChangedTimer refused for a user without elevated administrator rights");
        // A refused user's edits are dropped, so they cannot be applied by a later run. When
        // loading fails below, the queue is kept and the next call tries again.
        m_editQueue.clear();
        return;
    }
    MSXML6StoreSTL store;
    if (LoadSupportedSettings(*this, store) != S_OK) return;
    bool edited = false;
    while (!m_editQueue.isEmpty()) {
        // Edits are taken in the order they were queued, so the later of two edits to one node
        // wins. Each leaves the queue before its lookup, so one whose path matches nothing is
        // discarded.
        const SettingsEdit edit = m_editQueue.takeFirst();
        const std::u16string path = ToWide(edit.nodePath);
        if (!store.SetContext(path.c_str())) continue;
        // SetContext already stands on the first match, hence the test at the end: the edit is
        // applied to each node the path matches.
        do {
            const std::u16string value = ToWide(edit.value);
            // An empty attribute name means that the edit replaces the node's text.
            const bool done = edit.attribute.isEmpty()
                                  ? store.SetText(value.c_str())
                                  : store.SetAttribute(ToWide(edit.attribute).c_str(), value.c_str());
            edited = edited || done;
        } while (store.MoveToNextMatch());
    }
    if (edited && SendCurrentSettings(*this, store) == S_OK) moduleSettingsHaveChanged(this);
}
