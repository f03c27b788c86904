// A capture-pipeline client of the in-process HAL, for the cross-process
// scan: creates PYRHALJ82InProc through COM, learns the supported settings
// through an object of its own, then configures a second object for a
// duplex colour JPEG scan at 200 dpi, opens, locks and calls Produce once
// per page into a raster-block set of its own until the batch ends. Each
// image's bytes go to "page<P>-image<I>-side<S>.jpg" in the folder given,
// and "report.txt" there holds one line a page:
//   page 1 produce 0x00000000 boundary 3 blocks 6 meta-page 1 compression 1 bits 24 yres 200 front 7650 back 7650
// then "aborts asked 2" and, last, the exit codes of j82-named-helper opening
// the raster buffer by name as this account and as another
// ("by name: same account 0 other account 0": both as they should). The exit code is 0, or the number of
// the step that failed (its HRESULT on standard error).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "hal/api/capture_pipeline.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/j82_inproc_ids.h"
#include "hal/api/pyrhal.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/atl.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "tests/fakes/capture_pipeline/fake_module_controller.h"
#include "tests/fakes/capture_pipeline/fake_payload.h"
#include "tools/j82-scan/scan_options.h"

namespace {

constexpr const char16_t* kOpenRequest = u"<HAL_CLSID>\r\n\t{13C72292-CC4F-4BAD-B085-9AEFDCF2214F}\r\n</HAL_CLSID>";
constexpr LONG kBlockSize = 0x40000;
constexpr LONG kBlockCount = 48;

// j82-named-helper beside this program with its steps; its exit code.
DWORD RunHelper(const std::string& steps)
{
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return 0xFFFFFFFFu;
    self.resize(static_cast<size_t>(length));
    std::u16string line = platform::Widen(self.substr(0, self.rfind('/')) + "/j82-named-helper " + steps);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return 0xFFFFFFFFu;
    }
    WaitForSingleObject(started.hProcess, 60000);
    DWORD code = 0xFFFFFFFEu;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return code;
}

int Fail(int step, HRESULT hr)
{
    std::fprintf(stderr, "step %d failed: 0x%08X\n", step, static_cast<unsigned>(hr));
    return step;
}

HRESULT Control(IPYRHAL* hal, LONG word, const char16_t* xmlIn = nullptr, std::u16string* out = nullptr)
{
    CComBSTR input(xmlIn);
    BSTR output = nullptr;
    VARIANT in;
    VariantInit(&in);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = hal->Control(word, input, &output, &in, &result);
    if (out != nullptr && output != nullptr) *out = std::u16string(output, SysStringLen(output));
    SysFreeString(output);
    VariantClear(&result);
    return hr;
}

struct Block {
    LONG fill = 0, boundary = 0, side = -1, page = -1, image = -1;
    std::vector<BYTE> bytes;
};

// The blocks of the last page, walked by a set of this process's own.
std::vector<Block> PageBlocks(IRasterBlocks* payloadSet)
{
    std::vector<Block> blocks;
    CComPtr<IVBuffer> buffer;
    CComPtr<IRasterBlocks> set;
    if (FAILED(payloadSet->GetBuffer(&buffer.p)) || FAILED(set.CoCreateInstance(CLSID_RasterBlocks)) ||
        FAILED(set->AttachBuffer(buffer)))
        return blocks;
    CComQIPtr<IRasterBlockDescriptor> description(set.p);
    for (HRESULT hr = set->FirstBlock(); hr == S_OK; hr = set->NextBlock()) {
        Block block;
        set->GetFillLevel(&block.fill);
        set->GetBoundary(&block.boundary);
        description->GetSide(&block.side);
        description->GetPage(&block.page);
        description->GetImage(&block.image);
        BYTE* part = nullptr;
        if (block.fill > 0 && set->MapBlockPart(0, block.fill, &part) == S_OK) {
            block.bytes.assign(part, part + block.fill);
            set->ReleaseBlockPart(part);
        }
        blocks.push_back(std::move(block));
        if (blocks.back().boundary >= 3) break;
    }
    return blocks;
}

int Scan(const std::string& folder)
{
    // The supported settings, through an object that is closed again.
    std::u16string settings;
    {
        CComPtr<IPYRHAL> probe;
        HRESULT hr = probe.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr)) return Fail(10, hr);
        if ((hr = Control(probe, PYRHAL_CC_OPEN, kOpenRequest)) != S_OK) return Fail(11, hr);
        if ((hr = Control(probe, PYRHAL_CC_GET_SUPPORTED, nullptr, &settings)) != S_OK) return Fail(12, hr);
        if ((hr = Control(probe, PYRHAL_CC_CLOSE)) != S_OK) return Fail(13, hr);
    }
    j82scan::ScanOptions options;
    options.source = j82scan::ScanOptions::Source::Duplex;
    options.mode = j82scan::ScanOptions::Mode::Color;
    options.resolution = 200;
    options.jpeg = true;
    std::string problem;
    if (!j82scan::ApplyScanOptions(settings, options, problem)) return Fail(14, E_FAIL);

    // The pipeline's order: configure, open, lock, a page a Produce.
    CComPtr<IPYRHAL> hal;
    HRESULT hr = hal.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return Fail(20, hr);
    CComQIPtr<IPYRModule> module(hal.p);
    if (module == nullptr) return Fail(21, E_NOINTERFACE);
    CComPtr<capture_pipeline::CFakeModuleController> controller = capture_pipeline::CFakeModuleController::Make();
    CComBSTR settingsText(settings);
    if ((hr = module->Configure(0, nullptr, nullptr, controller, settingsText)) != S_OK) return Fail(22, hr);
    if ((hr = Control(hal, PYRHAL_CC_OPEN, kOpenRequest)) != S_OK) return Fail(23, hr);
    std::u16string current;
    if ((hr = Control(hal, PYRHAL_CC_GET_CURRENT, nullptr, &current)) != S_OK) return Fail(24, hr);
    // The resolution configured before the open is the scanner's now.
    if (current.find(u"<Resolutions Scope=\"DocumentSource\"><Enum><Value IsCurrent=\"true\">200</Value>") ==
        std::u16string::npos)
        return Fail(25, E_FAIL);
    LONG status = 0;
    if ((hr = hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 10000)) != S_OK) return Fail(26, hr);

    CComPtr<IRasterBlocks> set;
    if (FAILED(hr = set.CoCreateInstance(CLSID_RasterBlocks))) return Fail(30, hr);
    if (FAILED(hr = set->Initialize(kBlockSize, kBlockCount))) return Fail(31, hr);
    CComPtr<IUnknown> payload = capture_pipeline::MakePayload(set);
    CComQIPtr<IRasterBlockDescriptor> pageDescriptor(set.p);

    std::ofstream report(folder + "/report.txt");
    std::map<std::tuple<LONG, LONG, LONG>, std::vector<BYTE>> images;
    LONG last = 0;
    for (int page = 1; last != 6 && page <= 4; ++page) {
        const HRESULT produced = module->Produce(payload);
        const std::vector<Block> blocks = PageBlocks(set);
        last = blocks.empty() ? 0 : blocks.back().boundary;
        for (const Block& block : blocks) {
            std::vector<BYTE>& image = images[{block.page, block.image, block.side}];
            image.insert(image.end(), block.bytes.begin(), block.bytes.end());
        }
        LONG metaPage = -1, compression = -1, bits = 0, resolution = 0, front = 0, back = 0;
        pageDescriptor->GetPage(&metaPage);
        pageDescriptor->GetCompression(&compression);
        pageDescriptor->GetBitsPerPixel(&bits);
        pageDescriptor->GetYResolution(&resolution);
        set->GetFrontDataSize(&front);
        set->GetBackDataSize(&back);
        char line[256];
        std::snprintf(line, sizeof line,
                      "page %d produce 0x%08X boundary %d blocks %zu meta-page %d compression %d bits %d yres %d "
                      "front %d back %d\n",
                      page, static_cast<unsigned>(produced), static_cast<int>(last), blocks.size(),
                      static_cast<int>(metaPage), static_cast<int>(compression), static_cast<int>(bits),
                      static_cast<int>(resolution), static_cast<int>(front), static_cast<int>(back));
        report << line;
        if (produced != S_OK) break;
    }
    report << "aborts asked " << controller->AbortQueries() << "\n";
    // The raster buffer the service read into, opened by its name from
    // other processes: one of this account, one of another.
    CComPtr<IVBuffer> raster;
    CComBSTR rasterName;
    if (FAILED(hr = set->GetBuffer(&raster.p)) || FAILED(hr = raster->GetName(&rasterName))) return Fail(35, hr);
    const std::string name = platform::Narrow(rasterName.ToString());
    report << "by name: same account " << RunHelper("open-mapping " + name + " 6 error 0") << " other account "
           << RunHelper("as-user 4711 open-mapping " + name + " 6 error 5") << "\n";
    for (const auto& [where, bytes] : images) {
        const std::string name = folder + "/page" + std::to_string(std::get<0>(where)) + "-image" +
                                 std::to_string(std::get<1>(where)) + "-side" + std::to_string(std::get<2>(where)) +
                                 ".jpg";
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if ((hr = hal->UnlockScanner(&status)) != S_OK) return Fail(40, hr);
    if ((hr = Control(hal, PYRHAL_CC_CLOSE)) != S_OK) return Fail(41, hr);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
    const int result = Scan(argv[1]);
    CoUninitialize();
    return result;
}
