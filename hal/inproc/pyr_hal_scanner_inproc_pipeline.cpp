// The capture pipeline's operations over the forwarding: configure, one
// page into the pipeline's payload, the named buffers the service keeps
// open, and the user-interface module's path.
#include "hal/api/hal_control_codes.h"
#include "hal/api/meta_record.h"
#include "hal/inproc/meta_buffer_name.h"
#include "hal/inproc/module_path.h"
#include "hal/inproc/pyr_hal_scanner_inproc.h"
#include "hal/inproc/trace_value.h"
#include "platform/com/activation.h"
#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "support/logging/func_trace.h"
#include "support/utilities/format_utils.h"
#include "support/utilities/string_utils.h"

namespace {

// 2,097,152 bytes. ApplyMetaRecord casts record lengths to LONG on the strength of this size, so
// it has to stay below 2 GiB.
constexpr LONGLONG kMetaBufferSize = 0x200000;
// Sent to the service in place of a buffer name while no Configure has created the metadata
// buffer.
constexpr const WCHAR* kNoMetaBuffer = u"None";
constexpr LONG kPageBoundary = 3;
constexpr LONG kBatchEndedBoundary = 6;
constexpr DWORD kMaxModuleFileName = 1024;

}  // namespace

// Takes effect in stages: the controller is replaced, then the arguments are checked, then the
// settings are sent or stored, then the metadata buffer is created if there is none yet. A call
// refused for its arguments has therefore already changed the controller, but leaves the stored
// settings and the buffer alone.
HRESULT CPYRHALScannerInProc::Configure(LONG, IPYRModule* modPrecursor, IPYRModule*, IUnknown* pController,
                                        BSTR strSettings)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::Configure");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"modPrecursor = 0x%08X, strSettings = 0x%08X", TraceValue(modPrecursor),
                     TraceValue(strSettings));
    {
        // The controller is replaced before anything is checked.
        IModuleController* given = nullptr;
        // Asked before the lock is taken, so that no foreign QueryInterface runs under it. A null
        // controller, or one without IModuleController, leaves given null and so removes the
        // stored one.
        if (pController != nullptr) {
            pController->QueryInterface(IID_IModuleController, reinterpret_cast<void**>(&given));
        }
        platform::MutexLock guard(m_pipelineLock);
        // QueryInterface handed over a reference with given. It moves into the member when the
        // controller is new and is released at once when it is the one already held, so repeated
        // calls with one controller do not pile up references.
        if (given != m_pController) {
            if (m_pController != nullptr) m_pController->Release();
            m_pController = given;
        } else if (given != nullptr) {
            given->Release();
        }
    }
    if (modPrecursor != nullptr) {
        LOG_ERROR_MSG(u"Source module with a Precursor is not a valid configuration");
        hr = E_INVALIDARG;
        FUNC_TRACE_END();
        return hr;
    }
    if (strSettings == nullptr) {
        LOG_ERROR_MSG(u"No configuration information provided");
        hr = E_INVALIDARG;
        FUNC_TRACE_END();
        return hr;
    }

    HRESULT settings = S_OK;
    bool sendNow = false;
    {
        // Before the open (or after a close) the service cannot take them:
        // they go right after the next open.
        platform::MutexLock guard(m_pipelineLock);
        // Read under the same lock under which ApplyPendingSettings sets the flag and takes the
        // stored text. Settings are thus either stored in time to be taken there or sent from
        // here, and cannot be left behind between the two.
        sendNow = m_bServiceOpened.load();
        if (sendNow) {
            m_pendingSettings.reset();
        } else {
            // A copy, since the text has to outlive this call. The length comes from the BSTR, so
            // embedded null characters survive.
            m_pendingSettings = std::u16string(strSettings, SysStringLen(strSettings));
        }
    }
    if (sendNow) {
        // Sent after the lock is released, because the call waits for the service. A refusal does
        // not end Configure: the metadata buffer is still created below.
        settings = SendHALControl(PYRHAL_CC_SET_CURRENT, strSettings);
        if (settings != S_OK) LOG_ERROR_MSG(u"Failed setting current HAL Configuration");
    }

    platform::MutexLock guard(m_pipelineLock);
    hr = settings;
    // One buffer serves the later calls too. If creating or naming it fails, the member stays
    // null, that error replaces the settings' result, and the next Configure tries again.
    if (m_pMetaBuffer == nullptr) {
        IVBuffer* buffer = nullptr;
        const HRESULT created =
            CoCreateInstance(CLSID_VBuffer, nullptr, CLSCTX_ALL, IID_IVBuffer, reinterpret_cast<void**>(&buffer));
        if (FAILED(created) || buffer == nullptr) {
            LOG_ERROR_MSG(u"Problem creating Meta Data Buffer");
            hr = FAILED(created) ? created : E_UNEXPECTED;
        } else {
            // A name of its own: the client passes it with every read.
            CComBSTR name(NewMetaBufferName().c_str());
            const HRESULT allocated = buffer->Create(kMetaBufferSize, name);
            if (allocated != S_OK) {
                LOG_ERROR_MSG(u"Problem allocating buffer");
                buffer->Release();
                hr = allocated;
            } else {
                // The buffer is kept; a refusal of the settings is still the result.
                m_pMetaBuffer = buffer;
            }
        }
    }
    FUNC_TRACE_END();
    return hr;
}

HRESULT CPYRHALScannerInProc::ApplyPendingSettings(HRESULT openResult)
{
    // Any result but S_OK, other success codes included, passes through unchanged; the scanner is
    // not marked open and the settings go on waiting.
    if (openResult != S_OK) return openResult;
    std::optional<std::u16string> settings;
    {
        // Marked open first: a Configure from now on sends its own settings.
        platform::MutexLock guard(m_pipelineLock);
        m_bServiceOpened = true;
        // Taken out under the lock, so that a second open cannot send the same text again, and
        // sent after it is released.
        settings.swap(m_pendingSettings);
    }
    if (!settings) return openResult;
    CComBSTR text(*settings);
    const HRESULT hr = SendHALControl(PYRHAL_CC_SET_CURRENT, text);
    if (hr == S_OK) return hr;
    LOG_ERROR_MSG(u"Failed setting current HAL Configuration");
    {
        // Kept for the next open, unless a later Configure left its own.
        platform::MutexLock guard(m_pipelineLock);
        // Lowered before the close is sent, so a Configure arriving in between stores its settings
        // instead of sending them to a scanner about to close.
        m_bServiceOpened = false;
        if (!m_pendingSettings) m_pendingSettings.swap(settings);
    }
    // The close's own result is only logged; the caller gets the reason the settings were refused.
    const HRESULT closed = SendHALControl(PYRHAL_CC_CLOSE, nullptr);
    if (closed != S_OK) LOG_ERROR_MSG(u"Failed closing the scanner after its settings were refused");
    return hr;
}

HRESULT CPYRHALScannerInProc::MetaView(BYTE*& view, uint64_t& size)
{
    platform::MutexLock guard(m_pipelineLock);
    IVBuffer* meta = m_pMetaBuffer;
    view = nullptr;
    size = 0;
    if (meta == nullptr) return S_FALSE;
    // Both members are set only after the mapping succeeded. A failed attempt leaves them as they
    // were, and the next page maps again.
    if (m_pMetaView == nullptr) {
        LONGLONG held = 0;
        HRESULT hr = meta->GetSize(&held);
        if (FAILED(hr)) return hr;
        BYTE* mapped = nullptr;
        hr = meta->Map(0, held, &mapped);
        if (FAILED(hr)) return hr;
        if (mapped == nullptr) return E_OUTOFMEMORY;
        m_pMetaView = mapped;
        m_metaViewSize = held;
    }
    view = m_pMetaView;
    size = static_cast<uint64_t>(m_metaViewSize);
    return S_OK;
}

HRESULT CPYRHALScannerInProc::ClearMetaRecord()
{
    BYTE* mapped = nullptr;
    uint64_t size = 0;
    const HRESULT hr = MetaView(mapped, size);
    // S_FALSE means there is no metadata buffer, hence nothing to clear, and Produce may go on.
    // Clearing keeps the previous page's record from being taken for this page's when the read
    // writes none.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    ClearMetaRecordHeader(mapped, size);
    return S_OK;
}

HRESULT CPYRHALScannerInProc::ApplyMetaRecord(IRasterBlocks* blocks, IUnknown* descriptorObject)
{
    BYTE* mapped = nullptr;
    uint64_t size = 0;
    HRESULT hr = MetaView(mapped, size);
    // Without a metadata buffer the answer is S_OK, not S_FALSE: Produce takes S_FALSE for a lost
    // record and would fail a page that was read without metadata.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;

    const std::optional<MetaRecord> record = ReadMetaRecord(mapped, size);
    if (!record) {
        // No record: the read wrote none (or a damaged one), nothing is applied.
        hr = S_FALSE;
    } else {
        CComPtr<IRasterBlockDescriptor> descriptor;
        if (descriptorObject != nullptr) {
            descriptorObject->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&descriptor.p));
        }
        // A payload without a descriptor only goes without the text; the data below is still
        // applied. If the descriptor refuses the text, the data is skipped.
        if (descriptor != nullptr) {
            CComBSTR text(record->text);
            hr = descriptor->SetDescriptionXml(text);
        }
        BYTE* data = const_cast<BYTE*>(record->data);
        const uint64_t length = record->dataLength;
        if (SUCCEEDED(hr) && length != 0) {
            // The record lies inside the 2 MiB buffer, so its lengths fit.
            const LONG half = static_cast<LONG>(length / 2);
            switch (record->sideFlag) {
            case kMetaSideFront: hr = blocks->SetFrontData(data, static_cast<LONG>(length)); break;
            case kMetaSideBack: hr = blocks->SetBackData(data, static_cast<LONG>(length)); break;
            case kMetaSideBothHalves:
                hr = blocks->SetFrontData(data, half);
                if (SUCCEEDED(hr)) hr = blocks->SetBackData(data + half, half);
                break;
            // Another side flag applies no data and keeps the result of the description step.
            default: break;
            }
        }
    }
    return hr;
}

HRESULT CPYRHALScannerInProc::Produce(IUnknown* plData)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::Produce");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"plData = 0x%08X", TraceValue(plData));
    // The trace was given the address of hr, so the result is stored there before the trace ends.
    // Returns after this point go through here.
    auto finish = [&](HRESULT result) {
        hr = result;
        FUNC_TRACE_END();
        return hr;
    };

    CComPtr<IRasterBlocks> blocks;
    CComPtr<IRasterBlockDescriptor> descriptor;
    CComPtr<IRasterBlockInfo> info;
    // Only IRasterBlocks is required. The other two interfaces are optional, and the steps that
    // use them are skipped when they are null.
    if (plData != nullptr) {
        plData->QueryInterface(IID_IRasterBlocks, reinterpret_cast<void**>(&blocks.p));
        plData->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&descriptor.p));
        plData->QueryInterface(IID_IRasterBlockInfo, reinterpret_cast<void**>(&info.p));
    }
    if (blocks == nullptr) {
        LOG_ERROR_MSG(u"The Payload is invalid");
        return finish(E_INVALIDARG);
    }
    // Fetches the payload's buffer into the argument. The pointer is written directly, so the
    // caller must pass an empty CComPtr; a reference already in it would be lost.
    auto setBuffer = [&blocks](CComPtr<IVBuffer>& buffer) {
        CComPtr<IVBuffer> answered;
        if (FAILED(blocks->GetBuffer(&answered.p)) || answered == nullptr) return false;
        return SUCCEEDED(answered->QueryInterface(IID_IVBuffer, reinterpret_cast<void**>(&buffer.p))) &&
               buffer != nullptr;
    };
    CComPtr<IVBuffer> raster;
    if (!setBuffer(raster)) {
        LOG_ERROR_MSG(u"The Payload contains an invalid virtual buffer");
        return finish(E_INVALIDARG);
    }

    // The service runs in another process, so the read passes both buffers by name and not by
    // pointer.
    CComBSTR rasterName;
    HRESULT step = raster->GetName(&rasterName);
    if (FAILED(step)) return finish(step);
    CComBSTR metaName(kNoMetaBuffer);
    {
        platform::MutexLock guard(m_pipelineLock);
        if (m_pMetaBuffer != nullptr) step = m_pMetaBuffer->GetName(&metaName);
    }
    if (FAILED(step)) return finish(step);
    step = ClearMetaRecord();
    if (FAILED(step)) return finish(step);

    // One page: the service returns when a page has ended.
    const HRESULT read = raw_Read(rasterName, metaName, kPageBoundary);
    // A failed read does not end the call: the metadata and the abort request are still handled. A
    // later step that fails returns its own error instead of the read's.
    HRESULT result = read;

    // Only a payload with IRasterBlockInfo has its buffer fetched afresh and attached again,
    // before the metadata is applied to it.
    if (info != nullptr) {
        CComPtr<IVBuffer> again;
        if (!setBuffer(again)) return finish(E_INVALIDARG);
        step = blocks->AttachBuffer(again);
        if (FAILED(step)) return finish(step);
    }
    step = ApplyMetaRecord(blocks, descriptor);
    if (FAILED(step)) return finish(step);
    // After a failed read the missing record is expected, and the read's own error is kept.
    if (step == S_FALSE && SUCCEEDED(read)) {
        // A good read whose page metadata did not arrive: not a page to use.
        LOG_ERROR_MSG(u"The page's metadata record is missing or does not fit its buffer");
        result = E_FAIL;
    }

    CComPtr<IModuleController> controller;
    {
        platform::MutexLock guard(m_pipelineLock);
        // The copy holds its own reference, so a Configure on another thread may replace the
        // controller while QueryAbort runs outside the lock.
        controller = m_pController;
    }
    if (controller != nullptr) {
        VARIANT_BOOL abort = VARIANT_FALSE;
        step = controller->QueryAbort(&abort);
        if (FAILED(step)) return finish(step);
        // Asked once per page, after the read. An abort cancels the service's operation, marks the
        // payload as the end of the batch and returns E_ABORT even if the page was good; the
        // cancel's result is not looked at.
        if (abort != VARIANT_FALSE) {
            SendHALControl(PYRHAL_CC_CANCEL_OPERATION, nullptr);
            step = blocks->SetBoundary(kBatchEndedBoundary);
            if (FAILED(step)) return finish(step);
            result = E_ABORT;
        }
    }
    return finish(result);
}

HRESULT CPYRHALScannerInProc::CreateMMFile(BSTR strName, LONG lReqSize)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::CreateMMFile");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"strName = %s, lReqSize = %d", strName != nullptr ? strName : u"NULL",
                     lReqSize);
    // Escaped because the name becomes XML text, where an ampersand or angle bracket would break
    // the request. A null name is sent as an empty element.
    const std::u16string name = EscapeXmlText(strName != nullptr ? strName : u"");
    CComBSTR text(
        FormatString(u"<Parameters><MMFName>%s</MMFName><ReqSize>%d</ReqSize></Parameters>", name.c_str(), lReqSize));
    hr = SendHALControl(PYRHAL_CC_ALLOCATEVBUFF, text);
    FUNC_TRACE_END();
    return hr;
}

HRESULT CPYRHALScannerInProc::ReleaseMMFile(BSTR strName)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::ReleaseMMFile");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"strName = %s", strName != nullptr ? strName : u"NULL");
    // Escaped as in CreateMMFile, so that both requests carry the same text for the same name.
    const std::u16string name = EscapeXmlText(strName != nullptr ? strName : u"");
    CComBSTR text(FormatString(u"<Parameters><MMFName>%s</MMFName></Parameters>", name.c_str()));
    hr = SendHALControl(PYRHAL_CC_RELEASEVBUFF, text);
    FUNC_TRACE_END();
    return hr;
}

// Builds the path from the folder of this module and the user-interface module's file name. A null
// argument gives E_FAIL; a returned string belongs to the caller, who frees it with SysFreeString.
HRESULT CPYRHALScannerInProc::raw_DLLPath(BSTR* strDLLPath)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerInProc::raw_DLLPath");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"strDLLPath = 0x%08X", TraceValue(strDLLPath));
    if (strDLLPath != nullptr) {
        hr = S_OK;
        const std::u16string own = LoadedModulePath(m_strModuleFileName.c_str(), kMaxModuleFileName);
        if (!own.empty()) {
            const size_t slash = own.find_last_of(u'\\');
            // The separator is kept: C:\Hal\a.dll has its last one at index 6, so the first 7
            // characters, C:\Hal\, are taken. Without a separator the bare file name is returned.
            const std::u16string folder = slash == std::u16string::npos ? std::u16string() : own.substr(0, slash + 1);
            *strDLLPath = SysAllocString((folder + m_strUIModuleFileName).c_str());
        }
    }
    FUNC_TRACE_END();
    return hr;
}
