// The forwarding of the HAL interface to the service object.
#include "hal/inproc/pyr_hal_scanner_inproc.h"
#include "platform/com/guid_text.h"

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/inproc/trace_value.h"
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/sync/sync.h"
#include "support/logging/func_trace.h"
#include "support/utilities/format_utils.h"
#include "support/xml/msxml6_store_stl.h"

namespace {

// The top bit separates custom codes from standard ones. When the next bit is set too, raw_Control
// answers E_NOTIMPL without asking the service.
constexpr DWORD kCustomCodeBit = 0x80000000u;
constexpr DWORD kCustomNotImplementedBit = 0x40000000u;

// The scanner list: the model and the ten service classes, each element
// after 31 blanks; the class texts carry their braces already.
#define J82_HALID_BLANKS u"                               "
constexpr const WCHAR* kHalIdListFormat =
    u"<HALIDList ScannerModel=\"%s\">" J82_HALID_BLANKS u"<HALGUID ID=\"0\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"1\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"2\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"3\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"4\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"5\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"6\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"7\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"8\">{%s}</HALGUID>" J82_HALID_BLANKS u"<HALGUID ID=\"9\">{%s}</HALGUID>" J82_HALID_BLANKS u"</HALIDList>";
#undef J82_HALID_BLANKS

}  // namespace

CPYRHALScannerInProc::CPYRHALScannerInProc() { LOG_INFO_MSG(u"ctor<ScannerLocal>"); }

CPYRHALScannerInProc::~CPYRHALScannerInProc()
{
    LOG_INFO_MSG(u"~ctor(ScannerLocal)");
    // The exchange leaves a null pointer behind, so the reference is given up once.
    if (IPYRHAL* service = m_pService.exchange(nullptr)) service->Release();
    if (m_pController != nullptr) m_pController->Release();
    m_pController = nullptr;
    // The view is unmapped through the buffer object, so this must come before the buffer's
    // Release.
    if (m_pMetaBuffer != nullptr && m_pMetaView != nullptr) m_pMetaBuffer->Unmap(m_pMetaView);
    m_pMetaView = nullptr;
    if (m_pMetaBuffer != nullptr) m_pMetaBuffer->Release();
    m_pMetaBuffer = nullptr;
}

// The format has eleven %s places: the model name, then the ten class texts in the order of their
// ID attributes. The arguments must match them in number and order.
std::u16string CPYRHALScannerInProc::HalIdList() const
{
    const auto& ids = m_strServiceClassIds;
    return FormatString(kHalIdListFormat, m_strModelName.c_str(), ids[0].c_str(), ids[1].c_str(), ids[2].c_str(),
                        ids[3].c_str(), ids[4].c_str(), ids[5].c_str(), ids[6].c_str(), ids[7].c_str(), ids[8].c_str(),
                        ids[9].c_str());
}

// Entry for control requests, from clients and from SendHALControl. Standard codes are sorted by
// their low byte: the scanner list is answered locally, an open goes through Connect, and the rest
// need a connected service. Custom codes go to the service unchanged.
HRESULT CPYRHALScannerInProc::raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn,
                                          VARIANT* pvBufOut)
{
    // Declared before the trace, which is given its address, and preset to E_FAIL for the early
    // return.
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::raw_Control");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr,
                     u"lCC = 0x%08X, strXMLIn = \"%s\", strXMLOut = 0x%08X, pvBufIn = 0x%08X, pvBufOut = 0x%08X",
                     static_cast<DWORD>(lCC), TraceText(strXMLIn), TraceValue(pstrXMLOut), TraceValue(pvBufIn),
                     TraceValue(pvBufOut));
    // Both buffers and the output pointer are required for every code, even one that uses none of
    // them. strXMLIn may be null here; Connect refuses it for an open.
    if (pvBufIn == nullptr || pvBufOut == nullptr || pstrXMLOut == nullptr) {
        LOG_ERROR_MSG(u"NULL argument error");
        FUNC_TRACE_END();
        return hr;
    }
    const DWORD word = static_cast<DWORD>(lCC);
    if ((word & kCustomCodeBit) == 0) {
        if (funcTrace_ != nullptr) {
            // For the word 0x12345678 this logs CC 0x78, Flags 0x12 and Value 0x3456. Flags stay
            // at or below 0x7F, as the top bit is clear in this branch.
            funcTrace_->Trace(u"STANDARD CONTROL CODE: CC = 0x%02X, Flags = 0x%02X, Value = 0x%04X", word & 0xFF,
                              (word >> 24) & 0xFF, (word >> 8) & 0xFFFF);
        }
        switch (word & 0xFF) {
        case PYRHAL_CC_GET_SCANNERS:
            // Answered here, connected or not; an earlier text is the caller's.
            *pstrXMLOut = SysAllocString(HalIdList().c_str());
            hr = S_OK;
            break;
        // The one code that can create the connection, so it does not ask for an existing service.
        case PYRHAL_CC_OPEN: hr = Connect(lCC, strXMLIn, pstrXMLOut, pvBufIn, pvBufOut); break;
        default:
            // Without a service a standard code gives E_NOTIMPL, whereas a custom code further
            // down gives E_FAIL.
            hr = m_pService.load() != nullptr ? Forward(lCC, strXMLIn, pstrXMLOut, pvBufIn, pvBufOut) : E_NOTIMPL;
            // A close that reached the service clears the flag even when the service reported a
            // failure. The service pointer is kept, so a later open reuses the connection.
            if ((word & 0xFF) == PYRHAL_CC_CLOSE && hr != E_NOTIMPL) m_bServiceOpened = false;
            break;
        }
    } else if ((word & kCustomNotImplementedBit) != 0) {
        hr = E_NOTIMPL;
    } else if (m_pService.load() == nullptr) {
        LOG_ERROR_MSG(u"No HAL Service opened");
        hr = E_FAIL;
    } else {
        hr = Forward(lCC, strXMLIn, pstrXMLOut, pvBufIn, pvBufOut);
    }
    FUNC_TRACE_END();
    return hr;
}

// The caller must have made sure that a service is connected, as the pointer is not tested here.
// m_lock is not taken. Only negative results are logged; positive ones such as kHalDriverFailed
// (12) and kHalInUse (170) go back to the caller without a log entry.
HRESULT CPYRHALScannerInProc::Forward(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
{
    const HRESULT hr = m_pService.load()->Control(lCC, strXMLIn, pstrXMLOut, pvBufIn, pvBufOut);
    if (FAILED(hr)) {
        LOG_ERROR_MSG(u"CPYRHALScannerInProc::raw_Control HAL Service threw exception 0x%08X on Control",
                      static_cast<DWORD>(hr));
    }
    return hr;
}

// Takes the text of the document's root element as the CLSID. The value in clsid may be used only
// when the result is true.
bool CPYRHALScannerInProc::ParseServiceClass(BSTR strXMLIn, CLSID& clsid)
{
    MSXML6StoreSTL store;
    if (!store.Initialize()) {
        LOG_ERROR_MSG(u"Couldn't create an IXMLObj");
        return false;
    }
    bool parsed = false;
    std::u16string text;
    if (strXMLIn == nullptr || !store.ParseXML(strXMLIn) || !store.SeekRootNode()) {
        LOG_ERROR_MSG(u"Couldn't seek to XML root");
    } else if (!store.GetText(text) || FAILED(CLSIDFromString(text.c_str(), &clsid))) {
        LOG_ERROR_MSG(u"Couldn't parse a CLSID from XML");
    } else {
        parsed = true;
    }
    // Reached on success and on each parse failure, so a store that was initialised is closed
    // again.
    store.Close();
    return parsed;
}

// An open has three stages: read the service class from the document, connect under m_lock, then
// forward the same open request to the service. The service's answer passes through
// ApplyPendingSettings, whose result is returned.
HRESULT CPYRHALScannerInProc::Connect(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
{
    CLSID clsid{};
    if (!ParseServiceClass(strXMLIn, clsid)) return E_FAIL;
    {
        // The block ends the lock before the open is forwarded, so m_lock covers only the
        // connecting, and two opens at once cannot both create a service.
        platform::MutexLock guard(m_lock);
        m_clsidService = clsid;
        const HRESULT connected = ConnectLocked(clsid);
        // Anything but S_OK ends the open here, positive codes included, and the request is not
        // forwarded.
        if (connected != S_OK) return connected;
    }
    LOG_INFO_MSG(u"HAL Service Opened - \"%s\"", GuidText(clsid).c_str());
    return ApplyPendingSettings(Forward(lCC, strXMLIn, pstrXMLOut, pvBufIn, pvBufOut));
}

// Must be called with m_lock held. Creating the service and sending the process id are separate
// steps, each skipped once it has succeeded. A held service is reused without comparing its class
// with clsid.
HRESULT CPYRHALScannerInProc::ConnectLocked(const CLSID& clsid)
{
    IPYRHAL* service = m_pService.load();
    if (service == nullptr) {
        const HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL, reinterpret_cast<void**>(&service));
        if (FAILED(hr) || service == nullptr) {
            LOG_ERROR_MSG(u"Couldn't CoCreate a \"%s\"", GuidText(clsid).c_str());
            // Success with a null pointer is turned into E_NOINTERFACE, so that the caller does
            // not take it for a connection.
            return FAILED(hr) ? hr : E_NOINTERFACE;
        }
        // Stored before the process id is sent: if sending fails, the next open finds this service
        // and repeats only that step.
        m_pService.store(service);
    }
    // A service that did not take the process id grants no lock: the id
    // is sent again at every open until it is taken.
    if (m_bProcessIdSent) return S_OK;
    const HRESULT hr = SendProcessId(service);
    // Compared with S_OK rather than tested with FAILED, because the HAL's result 12 means a
    // failed driver call but counts as success to COM.
    if (hr != S_OK) {
        LOG_ERROR_MSG(u"Couldn't CoCreate a \"%s\"", GuidText(clsid).c_str());
        return hr;
    }
    m_bProcessIdSent = true;
    return S_OK;
}

// The id travels as an unsigned 32-bit VARIANT. The answer's text and VARIANT belong to this
// method and are freed unread; only the result code counts. SysFreeString accepts the null left
// when no text came back.
HRESULT CPYRHALScannerInProc::SendProcessId(IPYRHAL* service)
{
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_UI4;
    in.ulVal = GetCurrentProcessId();
    VARIANT out;
    VariantInit(&out);
    BSTR text = nullptr;
    const HRESULT hr = service->Control(PYRHAL_CC_SET_PROCESS_ID, nullptr, &text, &in, &out);
    SysFreeString(text);
    VariantClear(&out);
    return hr;
}

// Arguments are checked first, then the connection: a zero process id or null status gives
// E_INVALIDARG, a missing service E_NOTIMPL. In both cases m_bLocked is left as it was.
HRESULT CPYRHALScannerInProc::LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::LockScanner");
    if (funcTrace_ != nullptr) {
        funcTrace_->Trace(u"LockScanner Entered");
        funcTrace_->Trace(u"LockScanner Params: PID = 0x%08X, DWORD dwTimeout = %d", static_cast<DWORD>(lPID),
                          dwTimeout);
    }
    IPYRHAL* service = m_pService.load();
    if (lPID == 0 || lpStatus == nullptr) {
        hr = E_INVALIDARG;
    } else if (service == nullptr) {
        hr = E_NOTIMPL;
    } else {
        // Held for the whole service call, so an unlock or a connect from another thread waits
        // until the service has answered.
        platform::MutexLock guard(m_lock);
        *lpStatus = 0;
        // Set before the service answers, and kept whatever it answers.
        m_bLocked = true;
        // The result is returned as it came. A scanner in use may show as 170, which FAILED does
        // not catch, so callers must compare the value.
        hr = service->LockScanner(lPID, lpStatus, dwTimeout);
        if (FAILED(hr)) {
            LOG_ERROR_MSG(u"CPYRHALScannerInProc::raw_LockScanner HAL Service threw exception 0x%08X on LockScanner",
                          static_cast<DWORD>(hr));
        }
        if (funcTrace_ != nullptr) funcTrace_->Trace(u"LockScanner Exit. [0x%08X]", static_cast<DWORD>(*lpStatus));
    }
    FUNC_TRACE_END();
    return hr;
}

// The checks run in the order null status, no earlier LockScanner, no service, and give
// E_INVALIDARG, E_FAIL and E_NOTIMPL.
HRESULT CPYRHALScannerInProc::UnlockScanner(LONG* lpStatus)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::UnlockScanner");
    if (funcTrace_ != nullptr) {
        funcTrace_->Trace(u"UnlockScanner Entered");
        if (lpStatus != nullptr) funcTrace_->Trace(u"UnlockScanner Exit. [0x%08X]", static_cast<DWORD>(*lpStatus));
    }
    IPYRHAL* service = m_pService.load();
    if (lpStatus == nullptr) {
        hr = E_INVALIDARG;
    } else if (!m_bLocked) {
        hr = E_FAIL;
    } else if (service == nullptr) {
        hr = E_NOTIMPL;
    } else {
        platform::MutexLock guard(m_lock);
        *lpStatus = 0;
        hr = service->UnlockScanner(lpStatus);
        if (FAILED(hr)) {
            LOG_ERROR_MSG(
                u"CPYRHALScannerInProc::raw_UnlockScanner HAL Service threw exception 0x%08X on UnlockScanner",
                static_cast<DWORD>(hr));
        } else {
            // Cleared on any success code. After a failure the flag stays set, so the unlock can
            // be tried again and reads are still passed on.
            m_bLocked = false;
        }
    }
    FUNC_TRACE_END();
    return hr;
}

// Passes a read to the service once three checks hold, in this order: LockScanner was called, the
// boundary level is known, and a service is connected. The buffer names are handed on unchanged.
HRESULT CPYRHALScannerInProc::raw_Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::raw_Read");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"strMMRasterName = %s, strMMMetaData = %s, lSessionBoundary = 0x%08X",
                     TraceText(strMMRasterName), TraceText(strMMMetaData), static_cast<DWORD>(lSessionBoundary));
    IPYRHAL* service = m_pService.load();
    if (!m_bLocked) {
        hr = kHalNotLocked;
    } else if (static_cast<DWORD>(lSessionBoundary) - 1 > 5) {
        // Levels 1 to 6 are let through. The subtraction is unsigned, so 0 wraps to 0xFFFFFFFF and
        // -1 becomes 0xFFFFFFFE, and both are refused by the one comparison.
        hr = kHalUnknownLevel;
    } else if (service == nullptr) {
        hr = E_UNEXPECTED;
    } else {
        // Runs without m_lock, so a read in progress does not make an unlock on another thread
        // wait for that mutex.
        hr = service->Read(strMMRasterName, strMMMetaData, lSessionBoundary);
        if (FAILED(hr)) {
            LOG_ERROR_MSG(u"CPYRHALScannerInProc::raw_Read HAL Service threw exception 0x%08X on Read",
                          static_cast<DWORD>(hr));
        }
    }
    FUNC_TRACE_END();
    return hr;
}

// For requests where only the result code matters. It supplies the empty VARIANTs and output
// pointer that raw_Control insists on, and throws the answers away.
HRESULT CPYRHALScannerInProc::SendHALControl(LONG lControlCode, BSTR strXMLIn)
{
    HRESULT hr = E_FAIL;
    BSTR out = nullptr;
    // A separate copy for the trace, which is given its address; the string itself is freed before
    // the trace ends.
    DWORD outTrace = 0;
    VARIANT in;
    VariantInit(&in);
    VARIANT result;
    VariantInit(&result);
    FUNC_TRACE(u"CPYRHALScannerInProc::SendHALControl");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr,
                     u"lControlCode = [0x%08X], strXMLIn=%s, pstrXMLOut=[0x%08X], pvBufIn=[0x%08X], pvBufOut=[0x%08X]",
                     static_cast<DWORD>(lControlCode), strXMLIn != nullptr ? strXMLIn : u"NULL", TraceValue(&out),
                     TraceValue(&in), TraceValue(&result));
    FUNC_TRACE_OUTPUTS(u"*pstrXMLOut=[0x%08X]", &outTrace, FTP_DWORD);
    hr = raw_Control(lControlCode, strXMLIn, &out, &in, &result);
    outTrace = TraceValue(out);
    if (out != nullptr) {
        LOG_WARN_MSG(u"SendHALControl losing orphaned XML output: %s", out);
        // raw_Control hands over ownership of the text, for example the allocated scanner list, so
        // it would leak if not freed here.
        SysFreeString(out);
    }
    VariantClear(&in);
    VariantClear(&result);
    FUNC_TRACE_END();
    return hr;
}
