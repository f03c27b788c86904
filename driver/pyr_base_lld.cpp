/*
 * Gathers a scanner's identity from its device path when the object is built, and supplies the
 * default answers that a derived driver overrides. The constructor fills the path, name, model and
 * version texts; later requests only read them or the cached background. GetLastError builds its
 * document from fixed texts first and leaves the remaining codes to the virtual
 * GetLastErrorString. The destructor releases the background cache and the handles of the
 * session's named objects.
 */
#include "driver/pyr_base_lld.h"

#include <cstring>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/common/lld_result_texts.h"
#include "driver/common/power_timeout_limits.h"
#include "driver/device/scanner_error_text.h"
#include "driver/device_key.h"
#include "driver/session/device_object_names.h"
#include "platform/sync/sync.h"
#include "support/utilities/file_version.h"
#include "support/utilities/module_info.h"

CPYRBaseLLD::CPYRBaseLLD(const std::u16string& devicePath) : m_strDevicePath(devicePath)
{
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    // GetNativeSystemInfo describes the real machine even to a 32-bit process under WOW64, so the
    // registry value follows the system and not the bitness of this module.
    const bool wide = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                      info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    m_strTwainPath = GetDeviceKeyValue(wide ? u"TWAIN_64_PATH" : u"TWAIN_DS_PATH", m_strDevicePath);
    m_strFriendlyName = GetDeviceKeyValue(u"FriendlyName", m_strDevicePath);
    m_strHALModel = GetDeviceKeyValue(u"HAL_MODEL", m_strDevicePath);
    // Without a path no version is looked up, and the member keeps its placeholder "X, X, X, X".
    if (!m_strTwainPath.empty()) m_strTwainVersion = GetFileVersionText(m_strTwainPath);
    const std::u16string modulePath = GetModulePath();
    const size_t slash = modulePath.rfind(u'\\');
    // A module path ending in "\dir\a.dll" gives "a.dll"; a path without a backslash is taken
    // whole.
    const std::u16string bareName = slash == std::u16string::npos ? modulePath : modulePath.substr(slash + 1);
    if (!bareName.empty()) m_strDriverVersion = GetFileVersionText(bareName);
    m_strSerialNumber = DeviceInstancePart(m_strDevicePath);
}

// Runs after the derived destructor, whose CloseScanner call can therefore still use the semaphore
// and the wake-up event. Both delete[] and SysFreeString accept null, so a cache that was never
// filled needs no test.
CPYRBaseLLD::~CPYRBaseLLD()
{
    delete[] m_pbyBackground;
    SysFreeString(m_strBackgroundMeta);
    CloseDeviceSemaphore();
    if (m_hWakeupEvent != nullptr) CloseHandle(m_hWakeupEvent);
}

// Answers just two codes and leaves every other one at LLD_ERR_NOT_IMPLEMENTED. CPYREngineLLD
// overrides it with its own table and does not call back into this one.
DWORD CPYRBaseLLD::DoControlCode(DWORD dwControlCode, const WCHAR*, BSTR* pstrXMLOut, const void*, size_t,
                                 void* pvBufOut, size_t* pstSizeOut)
{
    DWORD result = LLD_ERR_NOT_IMPLEMENTED;
    FUNC_TRACE(u"DoControlCode");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"dwControlCode = %d", dwControlCode);
    if (dwControlCode == PYRLLD_CC_GET_FIRMWARE_VERSION) {
        result = GetFirmwareVersion(pstrXMLOut);
    } else if (dwControlCode == PYRLLD_CC_GET_BACKGROUND_DATA) {
        result = GetBackgroundData(pvBufOut, pstSizeOut, pstrXMLOut);
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYRBaseLLD::Read(BYTE*, size_t*, BSTR*, DWORD*) { return LLD_ERR_NOT_IMPLEMENTED; }

bool CPYRBaseLLD::DefaultTrue() { return true; }

BYTE CPYRBaseLLD::LoadPowerTimeoutLimits() { return LoadPowerTimeoutLimitsFor(m_strHALModel); }

void CPYRBaseLLD::GetLastError(std::u16string& strError, DWORD dwResult)
{
    FUNC_TRACE(u"GetLastError");
    FUNC_TRACE_INPUT(SetReturnDWORD, &dwResult, u"error = %d", dwResult);
    std::u16string text;
    // These two codes are tested before the GetLLDErrorText lookup, so their wording here wins
    // over any text found there.
    if (dwResult == 2) {
        text = u"An item is jammed in the scanner.";
    } else if (dwResult == 75) {
        text = u"The ADF cable is not securely plugged into the base of the scanner.";
    } else if (const char16_t* own = GetLLDErrorText(dwResult)) {
        text = own;
    } else {
        // The virtual call lets a derived class supply the text; in this class it yields the
        // unknown-error text whatever the code.
        GetLastErrorString(text, dwResult);
    }
    strError = BuildErrorDocument(dwResult, text);
    FUNC_TRACE_END();
}

void CPYRBaseLLD::GetLastErrorString(std::u16string& strError, DWORD) { strError = u"Unknown Error Code"; }

DWORD CPYRBaseLLD::OpenScanner() { return LLD_ERR_NOT_IMPLEMENTED; }

// Unlike OpenScanner this reports success, as this layer has nothing open that could fail to
// close.
DWORD CPYRBaseLLD::CloseScanner() { return LLD_ERR_OK; }

// A null pstrOut is not an error: nothing is written and the result is still LLD_ERR_OK. The BSTR
// handed out is a fresh copy that the caller frees.
DWORD CPYRBaseLLD::GetFirmwareVersion(BSTR* pstrOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetFirmwareVersion");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"pstrOut = 0x%X",
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstrOut)));
    FUNC_TRACE_OUTPUTS(u"*pstrOut = \r\n%s", pstrOut, FTP_WSZ);
    if (pstrOut != nullptr) {
        *pstrOut = SysAllocStringLen(m_strFirmwareVersion.data(), static_cast<UINT>(m_strFirmwareVersion.size()));
    }
    FUNC_TRACE_END();
    return result;
}

// Supports asking for the size first: with a size pointer but no buffer, the needed size is stored
// and LLD_ERR_INVALID_PARAMETER returned, so that code together with a size is the expected
// answer. The cache stays in place after a copy, and the call can be repeated.
DWORD CPYRBaseLLD::GetBackgroundData(void* pvBufOut, size_t* pstOutBuffSize, BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetBackgroundData");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"pOut = 0x%X, *pstOutBuffSize = %d",
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufOut)),
                     pstOutBuffSize != nullptr ? static_cast<int>(*pstOutBuffSize) : 0);
    // Metadata, pixels and size count as one unit; if one is missing there is no background yet,
    // and the output arguments stay untouched.
    if (m_strBackgroundMeta == nullptr || m_pbyBackground == nullptr || m_dwBackgroundSize == 0) {
        result = LLD_ERR_WRONG_SEQUENCE;
        LOG_ERROR_MSG(u"GetBackgroundData failed because ");
    } else if (pstOutBuffSize == nullptr || pvBufOut == nullptr) {
        // The size goes back only where the caller gave somewhere to put it.
        if (pstOutBuffSize != nullptr) *pstOutBuffSize = m_dwBackgroundSize;
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // The caller's capacity must be saved before the same variable receives the real size.
        // With 1000 offered and 4000 cached, the caller gets 4000 back, an error, and no partial
        // copy.
        const size_t capacity = *pstOutBuffSize;
        *pstOutBuffSize = m_dwBackgroundSize;
        if (capacity < m_dwBackgroundSize) {
            result = LLD_ERR_INVALID_PARAMETER;
            LOG_ERROR_MSG(u"GetBackgroundData failed because ");
        } else {
            std::memcpy(pvBufOut, m_pbyBackground, m_dwBackgroundSize);
            // The metadata is optional and is copied only along with the data, so a size query or
            // a short buffer returns none.
            if (pstrXMLOut != nullptr) *pstrXMLOut = SysAllocString(m_strBackgroundMeta);
        }
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CPYRBaseLLD::ReservedControl1(const WCHAR*, DWORD) { return LLD_ERR_NOT_IMPLEMENTED; }

DWORD CPYRBaseLLD::ReservedControl2() { return LLD_ERR_NOT_IMPLEMENTED; }

void CPYRBaseLLD::SignalWakeup()
{
    // Without an event there is nobody to wake, and the request passes silently.
    if (m_hWakeupEvent != nullptr) SignalWakeupTransaction();
}
