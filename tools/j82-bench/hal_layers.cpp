/*
 * Runs the benchmark through the HAL clients listed in one table, which the functions here walk in
 * the same order and with the same filter. PrepareHalLayers has to succeed first: it sets
 * g_context, and without it opening layers or measuring round trips returns false at once. For
 * batches the opened runs are handed to the caller, who times them in turn and then prints each
 * with HalLayerRows. The round trips open runs of their own and close each before the next.
 */
#include "tools/j82-bench/hal_layers.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/apartments.h"
#include "tools/j82-bench/bench_table.h"
#include "tools/j82-bench/hal_installation.h"
#include "tools/j82-bench/hal_layer_run.h"
#include "tools/j82-bench/plain_copy.h"
#include "tools/j82-scan/online_event.h"

namespace j82bench {
namespace {

// `key` is what J82_BENCH_HAL_LAYERS is matched against, `title` is what rows and messages print,
// and `make` builds a new client for each run.
struct Layer {
    const char* key;
    const char* title;
    std::function<std::unique_ptr<HalClient>(const SimulatorProcess&)> make;
};

// The order is from the bottom up and matters: rows are printed in it, and each layer's time is
// set against that of the entry before it.
const Layer kLayers[] = {
    {"object", "HAL scanner object (this process)",
     [](const SimulatorProcess& device) { return MakeScannerObjectClient(device.InterfacePath()); }},
    {"service", "J82HQ across processes (IPYRHAL::Read)", [](const SimulatorProcess&) { return MakeServiceClient(); }},
    {"inproc", "J82IP with Produce (J82HQ behind it)", [](const SimulatorProcess&) { return MakeInProcClient(); }},
};

// What the layers share for the whole run: COM, the installation and the
// device-online event the service would hold.
struct HalContext {
    bool com = false;
    HalInstallation installation;
    j82scan::HeldOnlineEvent online;
};

// Null until COM, the installation and the online event have all succeeded.
HalContext* g_context = nullptr;

// J82_BENCH_HAL_LAYERS (object, service, inproc, separated by commas) keeps
// the run to some layers, to profile one alone; all without it.
bool Chosen(const Layer& layer)
{
    const char* chosen = std::getenv("J82_BENCH_HAL_LAYERS");
    if (chosen == nullptr || *chosen == 0) return true;
    // Commas on both ends make the search match whole keys: "service,inproc" becomes
    // ",service,inproc,", which holds ",service,", while "serv" matches nothing. A blank after a
    // comma spoils the match as well.
    const std::string list = std::string(",") + chosen + ",";
    return list.find(std::string(",") + layer.key + ",") != std::string::npos;
}

}  // namespace

bool PrepareHalLayers(const SimulatorProcess& device)
{
    // Static, so the installation and the held event last until the process exits and g_context
    // never dangles.
    static HalContext context;
    std::string error;
    context.com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // The steps stop at the first failure. A COM failure leaves `error` empty, which is why the
    // message falls back to "COM".
    if (!context.com || !context.installation.Install(device, error) ||
        !context.online.Hold(device.InterfacePath(), error)) {
        std::fprintf(stderr, "j82-bench: the HAL cannot be installed: %s\n", error.empty() ? "COM" : error.c_str());
        return false;
    }
    g_context = &context;
    return true;
}

bool OpenHalLayers(const char* title, const j82scan::ScanOptions& options, std::size_t sheets, SimulatorProcess& device,
                   std::vector<std::unique_ptr<HalLayerRun>>& opened, std::vector<LayerBatches>& layers)
{
    if (g_context == nullptr) return false;
    bool ok = true;
    for (const Layer& layer : kLayers) {
        if (!Chosen(layer)) continue;
        std::string error;
        auto run = std::make_unique<HalLayerRun>(device, layer.make(device));
        if (!run->Open(options, error)) {
            std::fprintf(stderr, "j82-bench: %s, %s: %s\n", title, layer.title, error.c_str());
            ok = false;
            continue;
        }
        // The run itself stays where it is when its unique_ptr moves or `opened` grows, so the
        // lambda can hold the plain pointer for as long as `opened` keeps the run.
        HalLayerRun* held = run.get();
        opened.push_back(std::move(run));
        LayerBatches batches;
        batches.title = layer.title;
        batches.read = [held, sheets](bool capture, Batch& batch, std::string& failure) {
            return held->ReadBatch(sheets, capture, batch, failure);
        };
        layers.push_back(std::move(batches));
    }
    return ok;
}

void HalLayerRows(const LayerBatches& layer, std::size_t runs, double beneath)
{
    // One block is large enough, because each captured chunk is the fill of a single block.
    std::vector<std::uint8_t> buffer(kHalBlockSize);
    const double copySeconds = MedianOf(runs, [&] { return MemcpyChunks(layer.kept.captured, buffer); });
    Row(layer.title.c_str(), layer.last.pages, layer.last.bytes, Median(layer.seconds), beneath);
    Row("  same bytes by memcpy, block by block", layer.kept.pages, layer.kept.captured.Bytes(), copySeconds);
}

bool RunHalRoundTrips(int calls, SimulatorProcess& device)
{
    if (g_context == nullptr) return false;
    j82scan::ScanOptions options;
    std::printf("\nstatus request (PYRHAL_CC_STATUS), %d round trips each:\n", calls);
    std::printf("  %-44s %12s %12s\n", "", "median us", "99th pct us");
    bool ok = true;
    for (const Layer& layer : kLayers) {
        if (!Chosen(layer)) continue;
        std::string error;
        // Local to the iteration, so its destructor closes this client before the next layer opens
        // the scanner.
        HalLayerRun run(device, layer.make(device));
        std::vector<double> micros;
        if (!run.Open(options, error) || !run.StatusRoundTrips(calls, micros, error)) {
            std::fprintf(stderr, "j82-bench: round trips, %s: %s\n", layer.title, error.c_str());
            ok = false;
            continue;
        }
        std::printf("  %-44s %12.1f %12.1f\n", layer.title, Median(micros), Percentile(micros, 99));
    }
    return ok;
}

}  // namespace j82bench
