/*
 * Carries out the exported Control and Read calls on scanner objects held in the device list. Both
 * lock the object behind the handle, run the request on it, let it describe a failure as an error
 * document and then unlock it. Control codes without the device flag skip the lock and go to
 * module-level requests. Results travel as LLD_ERR codes and are reduced to 1 or 0 at the final
 * return.
 */
#include "driver/api/lld_exports.h"

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/common/xml_resources.h"
#include "driver/device_list.h"
#include "driver/export_requests.h"
#include "driver/lld_api_log.h"
#include "driver/session_hooks.h"

namespace {

// Overwrites *target without freeing what it held, which is why Read releases its own earlier
// string first. The length is passed explicitly, so the copy does not depend on a terminator.
void StoreErrorDocument(CScannerLLD* object, DWORD result, BSTR* target)
{
    std::u16string doc;
    object->GetLastError(doc, result);
    *target = SysAllocStringLen(doc.data(), static_cast<UINT>(doc.size()));
}

// Flag bits inside the control code say which arguments a request needs, so a null is refused only
// where its bit is set. For an output buffer, *pstSizeOut must hold a non-zero capacity on entry.
DWORD CheckArguments(DWORD code, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn, size_t stSizeIn,
                     const void* pvBufOut, const size_t* pstSizeOut)
{
    if ((code & PYRLLD_CCF_XML_IN) != 0 && strXMLIn == nullptr) return LLD_ERR_INVALID_PARAMETER;
    if ((code & PYRLLD_CCF_XML_OUT) != 0 && pstrXMLOut == nullptr) return LLD_ERR_INVALID_PARAMETER;
    if ((code & PYRLLD_CCF_BUF_IN) != 0 && (pvBufIn == nullptr || stSizeIn == 0)) return LLD_ERR_INVALID_PARAMETER;
    if ((code & PYRLLD_CCF_BUF_OUT) != 0 && (pvBufOut == nullptr || pstSizeOut == nullptr || *pstSizeOut == 0)) {
        return LLD_ERR_INVALID_PARAMETER;
    }
    return LLD_ERR_OK;
}

}  // namespace

int Control(void* pvDevHandle, DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
            size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut, BSTR* pstrError)
{
    if (dwControlCode == PYRLLD_CC_RESET_HARDWARE) return static_cast<int>(LLD_ERR_NOT_IMPLEMENTED);
    // The error document is stored through this pointer, so nothing is attempted without it.
    if (pstrError == nullptr) return 0;
    try {
        DWORD result = LLD_ERR_OK;
        CScannerLLD* pLLD = nullptr;
        // Separates a request refused by the lock or the argument check from one whose handler ran
        // and failed; the fallback for supported settings depends on the difference.
        bool dispatched = false;
        if ((dwControlCode & PYRLLD_CCF_DEVICE) != 0) {
            // The lock comes before the argument check, so a bad handle is reported ahead of a bad
            // argument. Codes without the device flag leave pLLD null here.
            result = DeviceList().Lock(pvDevHandle, pLLD, (dwControlCode & PYRLLD_CCF_FORCE) != 0);
        }
        if (result == LLD_ERR_OK) {
            result = CheckArguments(dwControlCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut, pstSizeOut);
        }
        if (result == LLD_ERR_OK) {
            dispatched = true;
            if ((dwControlCode & PYRLLD_CCF_DEVICE) != 0) {
                if (dwControlCode == PYRLLD_CC_CLOSE) {
                    result = CloseLLDInstance(pLLD);
                } else {
                    result = pLLD->DoControlCode(dwControlCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut,
                                                 pstSizeOut);
                }
            } else if (dwControlCode == PYRLLD_CC_GET_SCANNERS) {
                GetScanners(pstrXMLOut);
            } else if (dwControlCode == PYRLLD_CC_GET_NAMESPACES) {
                GetNamespaceList(pstrXMLOut);
            } else if (dwControlCode == PYRLLD_CC_OPEN) {
                StartDriverDiagnosticsSink();
                ResetLLDApiLog();
                // The capacity is saved before the size is zeroed, so an open refused for a short
                // buffer reports 0 bytes.
                const size_t capacity = *pstSizeOut;
                *pstSizeOut = 0;
                if (capacity < 8) {
                    result = LLD_ERR_INVALID_PARAMETER;
                } else {
                    auto* out = static_cast<unsigned char*>(pvBufOut);
                    // Clears the caller's old contents before the open is tried.
                    for (int i = 0; i < 8; ++i) out[i] = 0;
                    result = OpenLLDInstance(strXMLIn, pvBufOut, pstSizeOut, pLLD);
                }
            } else if (dwControlCode == PYRLLD_CC_GET_SCHEMA) {
                result = GetSchema(strXMLIn, pstrXMLOut);
            } else {
                result = LLD_ERR_NOT_IMPLEMENTED;
            }
        }
        // When no device could be locked or an argument was refused, the built-in settings
        // document answers instead and the call succeeds. A failure from DoControlCode itself is
        // not masked, because dispatched is then true.
        if (!dispatched && result != LLD_ERR_OK && dwControlCode == PYRLLD_CC_GET_SUPPORTED && pstrXMLOut != nullptr) {
            if (GetXMLfromResources(DriverModuleHandle(), pstrXMLOut, IDR_XML_SUPPORTED_SETTINGS)) {
                result = LLD_ERR_OK;
            } else {
                LOG_ERROR_OF(LLDApiLog(),
                             u"default GetSupportedSettings GetXMLfromResources(IDR_XML_SUPPORTED_SETTINGS) failed");
            }
        }
        if (pLLD != nullptr) {
            // The document is stored on success too, and before the unlock because it is built
            // from the object.
            StoreErrorDocument(pLLD, result, pstrError);
            DeviceList().Unlock(pLLD);
        } else if (result != LLD_ERR_OK && dwControlCode == PYRLLD_CC_OPEN) {
            // No driver object, so no error document: the caller finds the
            // code of the failed open as the thread's last error.
            SetLastError(result);
        }
        return result == LLD_ERR_OK ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int Read(void* pvDevHandle, BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary)
{
    CLLDApiLog* log = LLDApiLog();
    // Declared outside the try block so that it outlives the trace set up inside, which is given
    // its address.
    DWORD result = LLD_ERR_OK;
    try {
        FUNC_TRACE_OF(log, u"Read");
        FUNC_TRACE_INPUT_OF(log, SetReturnDWORD, &result,
                            u"pvDevHandle = 0x%X, pbyBufferOut = 0x%X, pstActualSizeOut = 0x%X, pstrMetaOut = 0x%X, "
                            u"pdwBoundary = 0x%X",
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvDevHandle)),
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pbyBufferOut)),
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstActualSizeOut)),
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstrMetaOut)),
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pdwBoundary)));
        FUNC_TRACE_OUTPUTS(u"*pbyBufferOut = %d", pbyBufferOut, FTP_BYTE, u"*pstActualSizeOut = %d", pstActualSizeOut,
                           FTP_INT, u"*pstrMetaOut = \r\n%s\r\n", pstrMetaOut, FTP_WSZ, u"*pdwBoundary = %d",
                           pdwBoundary, FTP_DWORD);
        // The chain keeps the first fault it finds, so a null handle hides any buffer or size
        // error. The incoming size is the buffer's capacity, hence the refusal of 0.
        if (pvDevHandle == nullptr) {
            result = LLD_ERR_INVALID_HANDLE;
            LOG_ERROR_OF(log, u"Read failed because pvDevHandle = NULL");
        } else if (pbyBufferOut == nullptr) {
            result = LLD_ERR_INVALID_PARAMETER;
            LOG_ERROR_OF(log, u"Read failed because pbyBufferOut = NULL");
        } else if (pstActualSizeOut == nullptr) {
            result = LLD_ERR_INVALID_PARAMETER;
            LOG_ERROR_OF(log, u"Read failed because pstActualSizeOut = NULL");
        } else if (*pstActualSizeOut == 0) {
            result = LLD_ERR_INVALID_PARAMETER;
            LOG_ERROR_OF(log, u"Read failed because bufSize = 0");
        }
        // Tested apart from the chain because the code below dereferences this pointer, both to
        // remember the caller's string and to return an error document. Its result replaces any
        // earlier one.
        if (pstrMetaOut == nullptr) {
            LOG_ERROR_OF(log, u"Read failed because pstrMetaOut = NULL");
            result = LLD_ERR_INVALID_PARAMETER;
            FUNC_TRACE_END();
            return 0;
        }
        CScannerLLD* pLLD = nullptr;
        // Remembered so that a failed read can tell a string stored during this call from the one
        // the caller passed in.
        const BSTR callersMeta = *pstrMetaOut;
        if (result == LLD_ERR_OK) {
            if (pdwBoundary == nullptr) {
                // No object is locked at this point, so this failure returns 0 and leaves
                // *pstrMetaOut as it was.
                result = LLD_ERR_INVALID_PARAMETER;
                LOG_ERROR_OF(log, u"Read failed because pdwBoundary = NULL");
            } else {
                result = DeviceList().Lock(pvDevHandle, pLLD, false);
                if (result != LLD_ERR_OK) {
                    LOG_ERROR_OF(log, u"Read failed because pLLD = NULL");
                } else {
                    result = pLLD->Read(pbyBufferOut, pstActualSizeOut, pstrMetaOut, pdwBoundary);
                }
            }
        }
        if (result != LLD_ERR_OK && pLLD != nullptr) {
            // Only a metadata string this call stored is ours to free.
            if (*pstrMetaOut != callersMeta) SysFreeString(*pstrMetaOut);
            // On failure the metadata output carries the error document, so a caller must check
            // the return value before reading it as metadata.
            StoreErrorDocument(pLLD, result, pstrMetaOut);
            LOG_ERROR_OF(log, u"Read failed with err = %d, error string = %s", result, *pstrMetaOut);
        }
        // Released only after the error document is built, since that step still uses the object.
        if (pLLD != nullptr) DeviceList().Unlock(pLLD);
        FUNC_TRACE_END();
        return result == LLD_ERR_OK ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
