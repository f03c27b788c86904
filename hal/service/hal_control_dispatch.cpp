// raw_Control: the control word and the argument rules, then the row of
// the code (hal_control_table.cpp): its handler, or the common forward of
// its driver code with the data its argument shape names.
#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/hal_process_locks.h"
#include "hal/service/hal_variant_args.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "support/logging/func_trace.h"

namespace {

// A null BSTR counts as an empty text; a std::u16string must not be built from a null pointer.
std::u16string TextOf(BSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// The input buffer that a row's argument shape takes from pvBufIn; false
// when pvBufIn is not of the type the shape needs.
bool InputBufferOf(HalControlArgs args, VARIANT* in, const void** data, size_t* size)
{
    using A = HalControlArgs;
    // An optional shape accepts a VARIANT of another type and leaves data and size as the caller
    // set them, which ForwardRow does with null and 0.
    const bool optional = args == A::OptionalDwordIn || args == A::OptionalByteArrayIn;
    switch (args) {
    case A::None:
    case A::DwordOut: return true;
    case A::DwordIn:
    case A::OptionalDwordIn:
    case A::DwordInOut:
        if (in->vt != VT_UI4) return optional;
        *data = &in->ulVal;
        *size = sizeof(DWORD);
        return true;
    case A::I8In:
        if (in->vt != VT_I8) return false;
        *data = &in->llVal;
        *size = sizeof(LONGLONG);
        return true;
    case A::VariantIn:
        *data = in;
        *size = sizeof(VARIANT);
        return true;
    case A::ByteArrayIn:
    case A::OptionalByteArrayIn: {
        // Only another type passes without a buffer. A byte array of the wrong shape still goes on
        // to ByteArrayOf and is refused there.
        if (optional && in->vt != kByteArrayType) return true;
        BYTE* bytes = nullptr;
        if (!ByteArrayOf(in, &bytes, size)) return false;
        *data = bytes;
        return true;
    }
    }
    return false;
}

}  // namespace

// The code itself says whether it addresses an open device: with PYRLLD_CCF_DEVICE set it gets the
// current handle, otherwise null.
void* CPYRHALScannerBase::DriverHandleFor(DWORD dwCode) const
{
    return (dwCode & PYRLLD_CCF_DEVICE) != 0 ? m_pvDevHandle.load() : nullptr;
}

// Answers E_FAIL without a driver, S_OK on success and kHalDriverFailed when the driver refuses.
// pstrError must not be null, since both traces may read through it.
HRESULT CPYRHALScannerBase::ForwardCode(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut,
                                        const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
                                        bool traceFailure, BSTR* pstrError)
{
    if (m_pfnControl == nullptr) return E_FAIL;
    if (CallLLD(DriverHandleFor(dwCode), dwCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut, pstSizeOut,
                pstrError)) {
        const BSTR shown = pstrXMLOut != nullptr && *pstrXMLOut != nullptr ? *pstrXMLOut : *pstrError;
        // The name becomes part of a format string, so it must hold no percent sign.
        const std::u16string format = std::u16string(name) + u": \"%s\"";
        LOG_DATA_INFO_MSG(format.c_str(), TextOf(shown).c_str());
        return S_OK;
    }
    // Only the trace depends on the flag; the caller gets kHalDriverFailed either way.
    if (traceFailure) {
        const std::u16string format = std::u16string(name) + u" Failed: \"%s\"";
        LOG_ERROR_MSG(format.c_str(), *pstrError != nullptr ? *pstrError : u"NULL");
    }
    return kHalDriverFailed;
}

// Works as ForwardCode does, but the driver writes its answer straight into the client's VARIANT,
// whose type tag stays as the client set it.
HRESULT CPYRHALScannerBase::ForwardDwordOut(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut,
                                            const void* pvBufIn, size_t stSizeIn, VARIANT* pvBufOut, bool traceFailure,
                                            BSTR* pstrError)
{
    // The DWORD goes into the VARIANT's data field: only a 32-bit integer
    // VARIANT may take it (any other type may carry a pointer there).
    if (!HoldsDwordOutput(pvBufOut)) return E_INVALIDARG;
    if (m_pfnControl == nullptr) return E_FAIL;
    size_t size = sizeof(DWORD);
    if (CallLLD(DriverHandleFor(dwCode), dwCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, &pvBufOut->ulVal, &size,
                pstrError)) {
        const std::u16string format = std::u16string(name) + u": %u";
        LOG_DATA_INFO_MSG(format.c_str(), pvBufOut->ulVal);
        return S_OK;
    }
    if (traceFailure) {
        const std::u16string format = std::u16string(name) + u" Failed: \"%s\"";
        LOG_ERROR_MSG(format.c_str(), *pstrError != nullptr ? *pstrError : u"NULL");
    }
    return kHalDriverFailed;
}

// Turns a table row into a driver call. For a DwordInOut row, a VT_UI4 pvBufIn sends its 4 bytes
// and the answer lands in pvBufOut->ulVal. A text the row does not allow is passed as null,
// whatever the client supplied.
HRESULT CPYRHALScannerBase::ForwardRow(const HalControlRow& row, HalControlCall& call)
{
    const void* bufIn = nullptr;
    size_t sizeIn = 0;
    if (!InputBufferOf(row.args, call.pvBufIn, &bufIn, &sizeIn)) return E_FAIL;
    const BSTR xmlIn = row.xmlIn ? call.strXMLIn : nullptr;
    BSTR* xmlOut = row.xmlOut ? call.pstrXMLOut : nullptr;
    if (TakesDwordOut(row.args)) {
        return ForwardDwordOut(row.name, row.driverCode, xmlIn, xmlOut, bufIn, sizeIn, call.pvBufOut, row.traceFailure,
                               &call.error);
    }
    return ForwardCode(row.name, row.driverCode, xmlIn, xmlOut, bufIn, sizeIn, nullptr, nullptr, row.traceFailure,
                       &call.error);
}

// Only the low byte of the control word picks the row; the rest is merely logged. 0x01020304 means
// code 0x04, value 0x0203 and flags 0x01.
HRESULT CPYRHALScannerBase::raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
{
    HRESULT hr = S_OK;
    FUNC_TRACE(u"CPYRHALScannerBase::raw_Control");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr,
                     u"lCC = 0x%08X, strXMLIn = \"%s\", strXMLOut = 0x%08X, pvBufIn = 0x%08X, pvBufOut = 0x%08X", lCC,
                     strXMLIn != nullptr ? strXMLIn : u"", static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstrXMLOut)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufIn)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufOut)));
    // The trace holds the address of hr, so every exit sets hr before FUNC_TRACE_END.
    FUNC_TRACE_OUTPUTS(u"hr = 0x%08X", &hr, FTP_DWORD);
    // Checked once here, so the handlers use these three pointers without testing them. strXMLIn
    // is not checked and may be null.
    if (pvBufIn == nullptr || pvBufOut == nullptr || pstrXMLOut == nullptr) {
        hr = E_FAIL;
        FUNC_TRACE_END();
        return hr;
    }
    // A set top bit makes the number negative, so the flags byte reaches at most 0x7F below.
    if (lCC < 0) {
        hr = E_NOTIMPL;
        FUNC_TRACE_END();
        return hr;
    }
    const DWORD word = static_cast<DWORD>(lCC);
    const DWORD code = word & 0xFF;
    LOG_INFO_MSG(u"STANDARD CONTROL CODE: CC: 0x%02X, Flags: 0x%02X, Value: 0x%04X", code, (word >> 24) & 0xFF,
                 (word >> 8) & 0xFFFF);

    // Codes beyond the table, and rows without a handler or a driver code,
    // have no action.
    const std::span<const HalControlRow> rows = ControlCodes();
    // hr is still S_OK here, so a code without an action, such as 41, is answered as a success.
    if (code < rows.size()) {
        const HalControlRow& row = rows[code];
        HalControlCall call{strXMLIn, pstrXMLOut, pvBufIn, pvBufOut};
        // The handler comes first: a row with both a handler and a driver code reaches the driver
        // only if its handler calls it.
        if (row.handler != nullptr) {
            hr = row.handler(*this, row, call);
        } else if (row.driverCode != 0) {
            hr = ForwardRow(row, call);
        }
        // Reads the error text, so it must come before the text is freed.
        if (row.inUseAnswer && hr == kHalDriverFailed && ErrorCodeOf(call.error) == static_cast<int>(LLD_ERR_IN_USE))
            hr = kHalInUse;
        // The one place where the error text is freed, for handlers and forwards alike. A handler
        // that gives it to the client must hand out a copy.
        SysFreeString(call.error);
    }
    FUNC_TRACE_END();
    return hr;
}

// Opens the scanner by its symbolic name and stores the handle that DriverHandleFor gives to later
// device codes. A scanner already in use is answered before the lock is taken or the driver is
// called.
HRESULT CPYRHALScannerBase::ControlOpen(BSTR* pstrError)
{
    if (m_pfnControl == nullptr) return E_FAIL;
    if (hal_locks::IsInUse()) return kHalInUse;
    LOG_INFO_MSG(u"Attempting to connect to scanner: %s", m_strSymbolicName.c_str());
    // Held until the method returns, so the driver's open and the storing of its result happen
    // under one lock.
    platform::RecursiveMutexLock guard(hal_locks::OpenLock());
    void* handle = nullptr;
    size_t size = sizeof handle;
    // There is no device handle yet, so null goes in; the new handle comes back through the output
    // buffer.
    const bool opened =
        CallLLD(nullptr, PYRLLD_CC_OPEN, m_strSymbolicName.c_str(), nullptr, nullptr, 0, &handle, &size, pstrError);
    // Also cleared by a failed attempt, after which the Status handler answers without asking the
    // driver.
    m_bScannerOpened = opened;
    if (opened) {
        m_pvDevHandle = handle;
        return S_OK;
    }
    LOG_ERROR_MSG(u"Failed connecting to scanner: %s", m_strSymbolicName.c_str());
    // The in-use error is told apart here, from the driver's text; any other failed open is
    // E_FAIL.
    return ErrorCodeOf(*pstrError) == static_cast<int>(LLD_ERR_IN_USE) ? kHalInUse : E_FAIL;
}

HRESULT CPYRHALScannerBase::ControlClose() { return UnlockAndDisconnect() ? S_OK : E_FAIL; }
