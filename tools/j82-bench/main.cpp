// j82-bench: pages and megabytes per second through the driver library's
// Read loop, from a simulated J82 served in a process of its own at full speed, next
// to the simulator making the same images alone and to plain copies of the
// same bytes. Run it in a fresh system root (scripts/benchmark does).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "support/xml/msxml6_store_stl.h"
#include "tools/j82-bench/alternating_runs.h"
#include "tools/j82-bench/bench_table.h"
#include "tools/j82-bench/driver_run.h"
#include "tools/j82-bench/hal_layers.h"
#include "tools/j82-bench/page_making.h"
#include "tools/j82-bench/plain_copy.h"
#include "tools/j82-bench/process_peaks.h"
#include "tools/j82-bench/simulator_process.h"
#include "tools/j82-scan/chunk_metadata.h"

namespace j82bench {
namespace {

// Goes to standard error when Parse refuses the command line. The defaults and choices named here
// are repeated in Arguments and Parse and have to change with them.
constexpr const char* kUsage =
    "usage: j82-bench [--sheets N] [--runs N] [--case jpeg|replay|raw|all] [--layers driver|hal|all]\n"
    "\n"
    "Reads batches of A4 test sheets at 300 dpi from a simulated J82 served in\n"
    "a process of its own, through the Read export of J82LD, and times them. Each\n"
    "case reads one batch first through each layer (its chunk sizes and its first\n"
    "page's bytes are kept: the copies replay those sizes from that page), then\n"
    "--runs rounds in which the layers take turns, a batch each; every figure is\n"
    "the median of --runs. \"own MB/s\" is a\n"
    "layer's bytes over its time less the time of what it stands on in the same\n"
    "run (the driver: the simulator alone and the wire; each HAL layer: the one\n"
    "beneath it).\n"
    "\n"
    "  --sheets N  sheets in each batch (default 10)\n"
    "  --runs N    timed repetitions (default 5)\n"
    "  --case      jpeg: colour JPEG, duplex; replay: the same with every sheet\n"
    "              the first one's pages, whose JPEG the simulator makes once and\n"
    "              hands over again (the JPEG path without the encoding); raw: raw\n"
    "              grey, duplex; all (default)\n"
    "  --layers    driver: the driver's Read loop; hal: the HAL scanner object,\n"
    "              J82HQ across processes and J82IP with Produce, and the status\n"
    "              request's round trip; all (default)\n"
    "\n"
    "J82_SYSROOT must name the system root to install the simulated scanner in.\n";

// Values as Parse leaves them: the counts are at least 1 and the strings are among the known
// choices, so later code compares them without a branch for anything else.
struct Arguments {
    std::size_t sheets = 10;
    std::size_t runs = 5;
    std::string cases = "all";
    std::string layers = "all";
};

// Accepts a whole decimal number from 1 to `most` and leaves `value` alone otherwise. "12x" fails
// on the rest after the digits and an empty text on having none. "-1" wraps to a huge unsigned
// number in strtoul and fails the upper bound, as does an overflow.
bool Count(const char* text, std::size_t most, std::size_t& value)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || n == 0 || n > most) return false;
    value = n;
    return true;
}

// Takes the arguments as pairs of name and value; when a name is given twice, the later value
// wins.
bool Parse(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // A name without a value is refused before argv is read past it, so a lone switch such as
        // "--help" ends in the usage text.
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--sheets") {
            if (!Count(value, 1000, args.sheets)) return false;
        } else if (name == "--runs") {
            if (!Count(value, 100, args.runs)) return false;
        } else if (name == "--case") {
            args.cases = value;
            if (args.cases != "jpeg" && args.cases != "replay" && args.cases != "raw" && args.cases != "all") {
                return false;
            }
        } else if (name == "--layers") {
            args.layers = value;
            if (args.layers != "driver" && args.layers != "hal" && args.layers != "all") return false;
        } else {
            return false;
        }
    }
    return true;
}

// Turns a page's metadata into the text of the heading line. The page's length is looked up in the
// XML separately from the parsed format, and shows as 0 when it cannot be found.
std::string Describe(const std::u16string& metadata)
{
    j82scan::ChunkMetadata format;
    if (!j82scan::ParseChunkMetadata(metadata, format)) return "(no metadata)";
    MSXML6StoreSTL store;
    int length = 0;
    if (store.ParseXML(metadata.c_str()) && store.SeekRootNode()) {
        length = store.GetInt(u"/Result/ImageDimensions/Length", 0);
    }
    return std::to_string(format.width) + " x " + std::to_string(length) + " pixels, " + format.pixels + ", " +
           std::to_string(format.bitsPerPixel) + " bits, compression " + format.compression;
}

// One row of the table in Main: `key` is matched against --case, `title` heads the results, and
// `options` go unchanged to each layer, so that all of them scan the same thing.
struct Case {
    const char* key;
    const char* title;
    j82scan::ScanOptions options;
    bool repeated;  // every sheet the first one's pages
};

// The case through every chosen layer, their batches taken in turn, and
// the rows: the driver's beside its baselines, then each HAL layer's.
bool RunCase(const Case& c, const Arguments& args, bool driverLayer, bool halLayers, SimulatorProcess& device)
{
    std::string error;
    std::vector<LayerBatches> layers;
    DriverRun driver(device);
    bool ok = true;
    if (driverLayer) {
        // The driver failing to open ends the case, whereas a HAL layer that fails only marks it
        // as failed and leaves the others to be timed.
        if (!driver.Open(c.options, error)) {
            std::fprintf(stderr, "j82-bench: %s: %s\n", c.title, error.c_str());
            return false;
        }
        LayerBatches batches;
        batches.title = "driver Read loop";
        batches.read = [&driver, &args](bool capture, Batch& batch, std::string& failure) {
            return driver.ReadBatch(args.sheets, capture, batch, failure);
        };
        layers.push_back(std::move(batches));
    }
    // Owns the runs that the HAL entries of `layers` point to, so it has to live until
    // RunAlternating has returned.
    std::vector<std::unique_ptr<HalLayerRun>> opened;
    if (halLayers) ok = OpenHalLayers(c.title, c.options, args.sheets, device, opened, layers) && ok;
    if (layers.empty()) return false;
    if (!RunAlternating(layers, args.runs, error)) {
        std::fprintf(stderr, "j82-bench: %s, %s\n", c.title, error.c_str());
        return false;
    }
    // Noted after the timed rounds and before the baselines below do work of their own.
    NoteProcessPeaks(device.Pid());

    // The driver, when chosen, is always the first entry. `at` steps past it, so the loop further
    // down starts at the first HAL layer in either case.
    size_t at = 0;
    // Negative stands for no layer beneath, which is what the first HAL row gets when the driver
    // was left out.
    double beneath = -1;
    if (driverLayer) {
        const LayerBatches& loop = layers[at++];
        PageMaking making;
        // A failure counts as -1 seconds, the value SocketChunks also returns, so one test of the
        // sign serves both baselines. `making` keeps the byte count of the last repetition for its
        // row.
        const double makingSeconds =
            MedianOf(args.runs, [&] { return device.MakePages(args.sheets, making, error) ? making.seconds : -1.0; });
        std::vector<std::uint8_t> buffer(kReadBufferSize);
        const double socketSeconds =
            MedianOf(args.runs, [&] { return SocketChunks(loop.kept.captured, buffer, error); });
        const double memcpySeconds = MedianOf(args.runs, [&] { return MemcpyChunks(loop.kept.captured, buffer); });
        if (makingSeconds < 0 || socketSeconds < 0) {
            std::fprintf(stderr, "j82-bench: %s: %s\n", c.title, error.c_str());
            return false;
        }
        std::printf("%s: %s; %zu Read calls a batch\n", c.title, Describe(loop.kept.firstPageEnd).c_str(),
                    loop.last.readCalls);
        beneath = Median(loop.seconds);
        const Batch& kept = loop.kept;
        // The driver stands on the simulator and the wire together. Say 100 MB take 2.0 s while
        // making takes 0.6 s and the socket 0.4 s: the layer runs at 50 MB/s, and its own figure
        // is 100 MB over the remaining 1.0 s.
        Row("driver Read loop", loop.last.pages, loop.last.bytes, beneath, makingSeconds + socketSeconds);
        Row("simulator making the same images alone", args.sheets, making.bytes, makingSeconds);
        Row("same bytes through a socket pair as the wire", kept.pages, kept.captured.Bytes(), socketSeconds);
        Row("same bytes by memcpy", kept.pages, kept.captured.Bytes(), memcpySeconds);
    } else {
        // Without the driver's batch there is no page metadata to describe, so the title stands
        // alone.
        std::printf("%s\n", c.title);
    }
    for (; at < layers.size(); ++at) {
        HalLayerRows(layers[at], args.runs, beneath);
        // Each layer becomes the floor of the next. With medians of 2.0 s for the driver, 2.3 s
        // for the first HAL layer and 2.9 s for the second, their own shares are 0.3 s and 0.6 s.
        // If a layer did not open, the next is set against the last one that did.
        beneath = Median(layers[at].seconds);
    }
    return ok;
}

// Returns 2 for a wrong command line or a missing system root, 1 when the simulator, a layer or a
// case failed, and 0 otherwise.
int Main(int argc, char** argv)
{
    Arguments args;
    if (!Parse(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (std::getenv("J82_SYSROOT") == nullptr) {
        std::fputs("j82-bench: set J82_SYSROOT to a system root of its own (scripts/benchmark makes one)\n", stderr);
        return 2;
    }
    // Full speed: the platform clock unscaled (nothing in the scan path
    // sleeps; timeouts stay real).
    platform::SetTimeScale(1.0);

    std::string error;
    SimulatorProcess device;
    if (!device.Start(argv[0], error)) {
        std::fprintf(stderr, "j82-bench: %s\n", error.c_str());
        return 1;
    }

    j82scan::ScanOptions jpeg;
    jpeg.source = j82scan::ScanOptions::Source::Duplex;
    jpeg.mode = j82scan::ScanOptions::Mode::Color;
    jpeg.resolution = 300;
    jpeg.jpeg = true;
    // Copied from the JPEG options, so source and resolution stay the same and only mode and
    // compression differ between the cases.
    j82scan::ScanOptions raw = jpeg;
    raw.mode = j82scan::ScanOptions::Mode::Gray;
    raw.jpeg = false;
    const Case cases[] = {
        {"jpeg", "colour JPEG, duplex, A4 300 dpi", jpeg, false},
        {"replay", "colour JPEG, duplex, A4 300 dpi, pages replayed", jpeg, true},
        {"raw", "raw grey, duplex, A4 300 dpi", raw, false},
    };

    std::printf(
        "%zu sheets a batch, median of %zu batches; pages = sheets (front and back), MB = 10^6 bytes of "
        "image data\n\n",
        args.sheets, args.runs);
    RowHeader();
    const bool driverLayer = args.layers != "hal";
    // The HAL is installed only when it was asked for. If that fails, the driver's cases still
    // run.
    const bool halLayers = args.layers != "driver" && PrepareHalLayers(device);
    // Starts as false when the HAL was wanted but could not be prepared, so the exit code tells of
    // it even if each case then succeeds.
    bool ok = args.layers == "driver" || halLayers;
    for (const Case& c : cases) {
        if (args.cases != "all" && args.cases != c.key) continue;
        // Set for every case, on or off, so that the replay case does not carry over into the raw
        // one.
        device.RepeatSheets(c.repeated);
        // RunCase stands left of the &&, so an earlier failure does not skip the cases that
        // follow.
        ok = RunCase(c, args, driverLayer, halLayers, device) && ok;
    }
    // Once for the whole run, since a status request does not depend on the case. Of 2000 calls
    // about 20 lie above the 99th percentile, so a single outlier does not decide it.
    if (halLayers) ok = RunHalRoundTrips(2000, device) && ok;
    PrintProcessPeaks(device.Pid());
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace j82bench

int main(int argc, char** argv)
{
    // Tested ahead of Main, whose Parse would refuse this switch for having no value. In this role
    // the process serves the simulator and runs no benchmark.
    if (argc == 2 && std::string(argv[1]) == "--simulator-process") return j82bench::ServeSimulatorProcess();
    return j82bench::Main(argc, argv);
}
