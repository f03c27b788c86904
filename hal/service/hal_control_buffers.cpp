// The client's shared memory: the raster-block manager of the object
// (PYRHAL_CC_ALLOCATE_RBLOCKS) and the named mappings it keeps open for the
// client (PYRHAL_CC_ALLOCATEVBUFF, PYRHAL_CC_RELEASEVBUFF).
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/com/activation.h"
#include "platform/sync/file_mappings.h"
#include "platform/sync/sync.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace {

// HRESULT_FROM_WIN32 turns 0 into S_OK, so a failure that left no error code takes whenNone
// instead. Error 2, for example, gives 0x80070002.
HRESULT LastErrorResult(HRESULT whenNone)
{
    const DWORD error = GetLastError();
    return error == 0 ? whenNone : HRESULT_FROM_WIN32(error);
}

}  // namespace

// Replaces the object's manager, sizes it from the input document and answers the name of a buffer
// taken from it. The new manager stays in m_pRasterBlocks even when a later step fails, until the
// next allocation or PYRHAL_CC_RELEASE_RBLOCKS.
HRESULT CPYRHALScannerBase::ControlAllocateRasterBlocks(BSTR strXMLIn, BSTR* pstrXMLOut)
{
    if (m_pRasterBlocks != nullptr) m_pRasterBlocks->Release();
    m_pRasterBlocks = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_RasterBlocks, nullptr, CLSCTX_ALL, IID_IRasterBlocks,
                                  reinterpret_cast<void**>(&m_pRasterBlocks));
    if (hr != S_OK) return hr;

    if (strXMLIn == nullptr || !ParseDocument(*m_pResultStore, strXMLIn)) {
        LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATE_RBLOCKS problem with strXMLIn");
        return E_INVALIDARG;
    }
    const int memSize = m_pResultStore->GetInt(u"/Allocate/MemSize", -1);
    const int blockSize = m_pResultStore->GetInt(u"/Allocate/BlockSize", -1);
    // Without both sizes the manager is created but not initialized, and the call succeeds with
    // the output string untouched.
    if (memSize == -1 || blockSize == -1) return S_OK;
    // A set of no blocks, or of blocks of no bytes, is refused.
    if (memSize <= 0 || blockSize <= 0 || memSize / blockSize == 0) {
        LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATE_RBLOCKS problem with strXMLIn");
        return E_INVALIDARG;
    }
    // The division drops the remainder: a MemSize of 100000 with a BlockSize of 30000 gives 3
    // blocks and leaves 10000 bytes out.
    hr = m_pRasterBlocks->Initialize(blockSize, memSize / blockSize);
    if (FAILED(hr)) return hr;

    IVBuffer* buffer = nullptr;
    hr = m_pRasterBlocks->GetBuffer(&buffer);
    if (FAILED(hr) || buffer == nullptr) return FAILED(hr) ? hr : E_FAIL;
    IVBufferName* named = nullptr;
    const HRESULT query = buffer->QueryInterface(IID_IVBufferName, reinterpret_cast<void**>(&named));
    // A successful query gave the name interface its own reference, so this one can go before the
    // result is checked.
    buffer->Release();
    if (FAILED(query) || named == nullptr) {
        LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATE_RBLOCKS failed to extract VBuffer name");
        return LastErrorResult(E_FAIL);
    }
    BSTR name = nullptr;
    hr = named->GetBufferName(&name);
    named->Release();
    if (SUCCEEDED(hr)) {
        const std::u16string xml =
            u"<Buffer><Name>" + std::u16string(name != nullptr ? name : u"") + u"</Name></Buffer>";
        *pstrXMLOut = SysAllocString(xml.c_str());
        // Turns any other success code of GetBufferName into plain S_OK.
        hr = S_OK;
    }
    SysFreeString(name);
    return hr;
}

// Opens a mapping that already exists under the client's name and keeps its handle. ReqSize must
// be present, but its value does not affect the opening. E_INVALIDARG stands until the document
// has given both parameters.
HRESULT CPYRHALScannerBase::ControlAllocateVBuffer(BSTR strXMLIn)
{
    HRESULT hr = E_INVALIDARG;
    std::u16string name;
    if (strXMLIn != nullptr && ParseDocument(*m_pResultStore, strXMLIn) &&
        m_pResultStore->GetString(u"/Parameters/MMFName", name) &&
        m_pResultStore->GetInt(u"/Parameters/ReqSize", -1) != -1) {
        // One name keeps one handle: storing a second one under it would lose the first without
        // closing it.
        if (m_keptMappings.count(name) != 0) {
            hr = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
            LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATEVBUFF VBuffer already exists: \"%s\"", name.c_str());
        } else if (HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str())) {
            m_keptMappings[name] = mapping;
            hr = S_OK;
        } else {
            // Taken before the log call, which could change the thread's last error.
            hr = LastErrorResult(E_OUTOFMEMORY);
            LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATEVBUFF Failed to create VBuffer: \"%s\", Result=0x%08X", name.c_str(),
                          static_cast<DWORD>(hr));
        }
    }
    if (hr == E_INVALIDARG)
        LOG_ERROR_MSG(u"PYRHAL_CC_ALLOCATEVBUFF Unable to parse XMLIn: \"%s\"",
                      strXMLIn != nullptr ? strXMLIn : u"NULL");
    return hr;
}

// Closes the handle that ControlAllocateVBuffer kept under the same name. An unknown name is
// answered with ERROR_FILE_NOT_FOUND and changes nothing.
HRESULT CPYRHALScannerBase::ControlReleaseVBuffer(BSTR strXMLIn)
{
    HRESULT hr = E_INVALIDARG;
    std::u16string name;
    if (strXMLIn != nullptr && ParseDocument(*m_pResultStore, strXMLIn) &&
        m_pResultStore->GetString(u"/Parameters/MMFName", name)) {
        auto kept = m_keptMappings.find(name);
        if (kept == m_keptMappings.end()) {
            hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            LOG_ERROR_MSG(u"PYRHAL_CC_RELEASEVBUFF VBuffer not found: \"%s\"", name.c_str());
        } else {
            if (kept->second == nullptr) {
                LOG_WARN_MSG(u"PYRHAL_CC_RELEASEVBUFF NULL VBuffer found: \"%s\"", name.c_str());
            } else {
                CloseHandle(kept->second);
            }
            // The entry goes even when its handle was null, so that the name can be allocated
            // again.
            m_keptMappings.erase(kept);
            hr = S_OK;
        }
    }
    if (hr == E_INVALIDARG)
        LOG_ERROR_MSG(u"PYRHAL_CC_RELEASEVBUFF Unable to parse XMLIn: \"%s\"",
                      strXMLIn != nullptr ? strXMLIn : u"NULL");
    return hr;
}
