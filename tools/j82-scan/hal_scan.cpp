// scan through the HAL: the in-process HAL (J82IP) as a capture pipeline's
// source module, forwarding to the HAL service instance (J82HQ, started by
// COM), which drives the driver library. One page a Produce into a raster
// block set of the client's own, shared with the service by name.
#include <cstdio>
#include <string>
#include <vector>

#include "hal/api/capture_pipeline.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/api/j82_inproc_ids.h"
#include "hal/api/pyrhal.h"
#include "platform/base/system_messages.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/atl.h"
#include "platform/sync/sync.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/raster_buffer_ids.h"
#include "sim/system_root_check.h"
#include "tools/j82-scan/batch_progress.h"
#include "tools/j82-scan/hal_blocks.h"
#include "tools/j82-scan/hal_instances.h"
#include "tools/j82-scan/image_files.h"
#include "tools/j82-scan/page_meta.h"
#include "tools/j82-scan/page_payload.h"
#include "tools/j82-scan/scan_request.h"

namespace j82scan {

namespace {

constexpr DWORD kLockTimeoutMs = 10000;
// Room for a duplex colour page at 300 dpi in JPEG; a page that does not
// fit goes on in the next read.
constexpr LONG kBlockSize = 0x80000;
constexpr LONG kBlockCount = 32;
// More reads than a batch of pages that do not fit their blocks needs.
constexpr int kMostReads = 100000;
constexpr LONG kSideEnded = 2;
constexpr LONG kPageEnded = 3;
constexpr LONG kBatchEnded = 6;

// An HRESULT with the system's text for it, when it has one.
std::string Describe(HRESULT hr)
{
    if (hr == kHalInUse) return std::to_string(hr) + " (the scanner is in use)";
    return platform::DescribeSystemCode(static_cast<DWORD>(hr));
}

HRESULT Control(IPYRHAL* hal, LONG code, const std::u16string* xmlIn = nullptr, std::u16string* out = nullptr)
{
    CComBSTR input;
    if (xmlIn != nullptr) input = CComBSTR(xmlIn->c_str());
    BSTR output = nullptr;
    VARIANT in;
    VariantInit(&in);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = hal->Control(code, input, &output, &in, &result);
    if (out != nullptr && output != nullptr) *out = std::u16string(output, SysStringLen(output));
    SysFreeString(output);
    VariantClear(&result);
    return hr;
}

// A failed page read: the driver's error documents from the meta buffer,
// else the HRESULT.
std::string ReadFailure(HRESULT hr, const PageMeta& meta)
{
    std::string text = "the scan failed: ";
    if (meta.errors.empty()) return text + Describe(hr);
    for (size_t i = 0; i < meta.errors.size(); ++i) text += (i == 0 ? "" : "; ") + meta.errors[i];
    return text;
}

class ComApartment {
public:
    ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The scanner opened and locked through the HAL; unlocked and closed at
// the end.
class HalScanner {
public:
    ~HalScanner()
    {
        if (m_hal == nullptr) return;
        LONG status = 0;
        if (m_locked) m_hal->UnlockScanner(&status);
        if (m_opened) Control(m_hal, PYRHAL_CC_CLOSE);
    }

    bool Open(int instance, std::string& error)
    {
        HRESULT hr = m_hal.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr)) {
            error = "the in-process HAL (J82IP) cannot be created: " + Describe(hr) + " (is it registered?)";
            return false;
        }
        const std::u16string request = HalOpenRequest(instance);
        hr = Control(m_hal, PYRHAL_CC_OPEN, &request);
        if (hr != S_OK) {
            error = "cannot open the scanner through HAL service instance " + std::to_string(instance) + ": " +
                    Describe(hr);
            return false;
        }
        m_opened = true;
        return true;
    }

    bool Lock(std::string& error)
    {
        LONG status = 0;
        const HRESULT hr = m_hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, kLockTimeoutMs);
        if (hr != S_OK) {
            error = "cannot lock the scanner: " + Describe(hr);
            return false;
        }
        m_locked = true;
        return true;
    }

    IPYRHAL* Hal() const { return m_hal; }

private:
    CComPtr<IPYRHAL> m_hal;
    bool m_opened = false;
    bool m_locked = false;
};

bool Configure(HalScanner& scanner, const ScanOptions& options, std::string& error)
{
    std::u16string settings;
    HRESULT hr = Control(scanner.Hal(), PYRHAL_CC_GET_SUPPORTED, nullptr, &settings);
    if (hr != S_OK) {
        error = "the supported settings failed: " + Describe(hr);
        return false;
    }
    if (!ApplyScanOptions(settings, options, error)) return false;
    hr = Control(scanner.Hal(), PYRHAL_CC_SET_CURRENT, &settings);
    if (hr != S_OK) {
        error = "the settings were refused: " + Describe(hr);
        return false;
    }
    // The pipeline's configuration: the same settings, and the meta buffer
    // each page's metadata comes back in.
    CComQIPtr<IPYRModule> module(scanner.Hal());
    CComBSTR text(settings.c_str());
    hr = module == nullptr ? E_NOINTERFACE : module->Configure(0, nullptr, nullptr, nullptr, text);
    if (hr != S_OK) {
        error = "the capture pipeline cannot be configured: " + Describe(hr);
        return false;
    }
    return true;
}

}  // namespace

int ScanThroughHal(const ScanRequest& request)
{
    std::string error;
    if (error = sim::SystemRootProblem(); !error.empty()) return Fail(error);
    ComApartment com;
    if (FAILED(com.Result())) return Fail("COM cannot start: " + Describe(com.Result()));
    HeldOnlineEvent online;
    if (!HoldOnlineEventOfLocalServer(request.instance, online, error)) return Fail(error);
    HalScanner scanner;
    if (!scanner.Open(request.instance, error)) return Fail(error);
    if (!Configure(scanner, request.options, error)) return Fail(error);
    if (!scanner.Lock(error)) return Fail(error);

    CComPtr<IRasterBlocks> set;
    HRESULT hr = set.CoCreateInstance(CLSID_RasterBlocks);
    if (SUCCEEDED(hr)) hr = set->Initialize(kBlockSize, kBlockCount);
    if (FAILED(hr))
        return Fail("the raster blocks cannot be made: " + Describe(hr) + " (is RasterBuffers registered?)");
    const CComPtr<IUnknown> payload = MakePagePayload(set);
    if (payload == nullptr) return Fail("the page descriptor cannot be made (is RasterBuffers registered?)");
    CComQIPtr<IPYRModule> module(scanner.Hal());

    ImageFiles files(request.folder, request.pattern, request.namedByFormat, request.overwrite);
    BatchProgress progress(files);
    bool ended = false;
    for (int read = 0; !ended && read < kMostReads; ++read) {
        const HRESULT produced = module->Produce(payload);
        const PageMeta meta = ParsePageMeta(TakePageDocument(payload));
        std::vector<FilledBlock> blocks;
        if (!TakeFilledBlocks(set, blocks, error)) return EndBatch(files, request.folder, error);
        if (produced != S_OK) {
            // What the page held before the failure is not a whole image.
            return EndBatch(files, request.folder, ReadFailure(produced, meta));
        }
        for (FilledBlock& block : blocks) {
            ChunkMetadata& metadata = block.metadata;
            metadata.bwThreshold = meta.bwThreshold;
            if (metadata.page <= 0 || metadata.side.empty()) continue;
            if (!block.bytes.empty()) progress.Add(metadata, block.bytes.data(), block.bytes.size());
            if (block.boundary == kSideEnded) {
                if (!progress.SideEnded(metadata.page, metadata.side, error)) {
                    return EndBatch(files, request.folder, error);
                }
            } else if (block.boundary == kPageEnded || block.boundary == kBatchEnded) {
                if (!progress.PageEnded(metadata.page, error)) return EndBatch(files, request.folder, error);
            }
        }
        // A chunk's own error (a double feed) does not end the batch, but
        // it is said.
        for (const std::string& problem : meta.errors) std::fprintf(stderr, "j82-scan: %s\n", problem.c_str());
        ended = blocks.empty() || blocks.back().boundary >= kBatchEnded;
    }
    if (!progress.Finish(error)) return EndBatch(files, request.folder, error);
    return EndBatch(files, request.folder, "");
}

}  // namespace j82scan
