// j82-scan: the example client of the J82 driver library. It loads the
// driver by name, as the HAL service does, lists the scanners, opens one and
// scans a batch from the feeder into one file per image.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/lld_control_codes.h"
#include "platform/base/wide_string.h"
#include "tools/j82-scan/chunk_metadata.h"
#include "tools/j82-scan/device_list.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/image_files.h"
#include "tools/j82-scan/online_event.h"
#include "tools/j82-scan/scan_options.h"

namespace j82scan {
namespace {

constexpr DWORD kValueAdjusted = 0x800C;
constexpr DWORD kBoundaryData = 1;
constexpr DWORD kBoundaryEndOfSide = 2;
constexpr DWORD kBoundaryEndOfPage = 3;
constexpr DWORD kBoundaryIdle = 6;
constexpr DWORD kResultNoData = 77;
constexpr DWORD kLockTimeoutMs = 10000;

void Usage()
{
    std::fputs(
        "usage: j82-scan list\n"
        "       j82-scan info [--device PATH]\n"
        "       j82-scan scan [--device PATH] [--source simplex|duplex] [--mode color|gray|lineart]\n"
        "                     [--resolution DPI] [--format jpeg|raw] [--batch PATTERN] [--out FOLDER]\n"
        "\n"
        "  --device    the scanner's device path (default: the first scanner listed)\n"
        "  --batch     file name pattern, one %d for the page and one %s for the side\n"
        "              (default page-%03d-%s.jpg, or .pnm for raw images)\n"
        "  --out       folder for the images (default: the current folder)\n",
        stderr);
}

struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;
};

bool ParseArguments(int argc, char** argv, Arguments& args)
{
    if (argc < 2) return false;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) return false;
        args.options[name.substr(2)] = argv[++i];
    }
    return true;
}

std::string Option(const Arguments& args, const std::string& name, const std::string& fallback)
{
    const auto it = args.options.find(name);
    return it == args.options.end() ? fallback : it->second;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "j82-scan: %s\n", message.c_str());
    return 1;
}

// The driver with the scanner list, and the chosen scanner.
struct Connection {
    DriverLibrary driver;
    std::vector<std::u16string> scanners;
    std::u16string device;
    HeldOnlineEvent online;
    void* handle = nullptr;

    ~Connection()
    {
        if (handle != nullptr) {
            driver.Request(handle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, false);
            driver.Close(handle);
        }
    }
};

bool Connect(const Arguments& args, Connection& c, std::string& error, bool open)
{
    if (!c.driver.Load(error)) return false;
    const auto list = c.driver.Request(nullptr, PYRLLD_CC_GET_SCANNERS);
    if (!list.ok) {
        error = "the scanner list failed: " + list.error;
        return false;
    }
    c.scanners = DevicePathsOf(list.xmlOut);
    if (!open) return true;
    const std::string device = Option(args, "device", "");
    if (!device.empty()) {
        c.device = platform::Utf8ToUtf16(device);
    } else if (!c.scanners.empty()) {
        c.device = c.scanners.front();
    } else {
        error = "no scanner is connected";
        return false;
    }
    if (!c.online.Hold(c.device, error)) return false;
    c.handle = c.driver.Open(c.device, error);
    if (c.handle == nullptr) {
        error = "cannot open the scanner: " + error;
        return false;
    }
    return true;
}

int List(const Arguments& args)
{
    Connection c;
    std::string error;
    if (!Connect(args, c, error, false)) return Fail(error);
    for (const auto& path : c.scanners) std::printf("%s\n", platform::Utf16ToUtf8(path).c_str());
    if (c.scanners.empty()) std::fprintf(stderr, "j82-scan: no scanner is connected\n");
    return 0;
}

int Info(const Arguments& args)
{
    Connection c;
    std::string error;
    if (!Connect(args, c, error, true)) return Fail(error);
    const auto info = c.driver.Request(c.handle, PYRLLD_CC_INFO);
    if (!info.ok) return Fail("the scanner information failed: " + info.error);
    std::printf("%s\n", platform::Utf16ToUtf8(info.xmlOut).c_str());
    return 0;
}

bool ParseScanOptions(const Arguments& args, ScanOptions& options, std::string& error)
{
    const std::string source = Option(args, "source", "duplex");
    const std::string mode = Option(args, "mode", "color");
    const std::string format = Option(args, "format", "jpeg");
    if (source == "simplex") {
        options.source = ScanOptions::Source::Simplex;
    } else if (source != "duplex") {
        error = "--source is simplex or duplex";
        return false;
    }
    if (mode == "gray") {
        options.mode = ScanOptions::Mode::Gray;
    } else if (mode == "lineart") {
        options.mode = ScanOptions::Mode::LineArt;
    } else if (mode != "color") {
        error = "--mode is color, gray or lineart";
        return false;
    }
    if (format != "jpeg" && format != "raw") {
        error = "--format is jpeg or raw";
        return false;
    }
    options.jpeg = format == "jpeg" && options.mode != ScanOptions::Mode::LineArt;
    const std::string resolution = Option(args, "resolution", "300");
    char* end = nullptr;
    const long dpi = std::strtol(resolution.c_str(), &end, 10);
    if (end == resolution.c_str() || *end != 0 || dpi <= 0 || dpi > 1200) {
        error = "--resolution is a number of dots per inch";
        return false;
    }
    options.resolution = static_cast<int>(dpi);
    return true;
}

int Scan(const Arguments& args)
{
    ScanOptions options;
    std::string error;
    if (!ParseScanOptions(args, options, error)) return Fail(error);
    const std::string pattern = Option(args, "batch", options.jpeg ? "page-%03d-%s.jpg" : "page-%03d-%s.pnm");
    if (!IsValidBatchPattern(pattern)) return Fail("--batch takes one %d for the page and one %s for the side");
    const std::string folder = Option(args, "out", ".");
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Fail("no folder " + folder);

    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);

    auto supported = c.driver.Request(c.handle, PYRLLD_CC_GET_SUPPORTED);
    if (!supported.ok) return Fail("the supported settings failed: " + supported.error);
    std::u16string settings = supported.xmlOut;
    if (!ApplyScanOptions(settings, options, error)) return Fail(error);
    const auto set = c.driver.Request(c.handle, PYRLLD_CC_SET_CURRENT, settings.c_str(), false);
    if (!set.ok && set.error.rfind(std::to_string(kValueAdjusted) + ":", 0) != 0) {
        return Fail("the settings were refused: " + set.error);
    }
    if (!set.ok) std::fprintf(stderr, "j82-scan: %s\n", set.error.c_str());

    const BYTE timeout[4] = {kLockTimeoutMs & 0xFF, (kLockTimeoutMs >> 8) & 0xFF, 0, 0};
    const auto lock = c.driver.RequestWithBuffers(c.handle, PYRLLD_CC_LOCK_SCANNER, nullptr, timeout, sizeof(timeout),
                                                  nullptr, nullptr, false);
    if (!lock.ok) return Fail("cannot lock the scanner: " + lock.error);

    ImageFiles files(folder, pattern);
    std::vector<BYTE> buffer(0x80000);
    DWORD boundary = kBoundaryIdle;
    bool started = false;
    for (;;) {
        const auto chunk = c.driver.Read(c.handle, buffer.data(), buffer.size(), boundary);
        if (!chunk.ok) {
            if (chunk.error.rfind(std::to_string(kResultNoData) + ":", 0) == 0) continue;
            files.FinishAll(error);
            return Fail("the scan failed: " + chunk.error);
        }
        ChunkMetadata metadata;
        const bool described = ParseChunkMetadata(chunk.metadata, metadata);
        if (described && chunk.size > 0) {
            files.Add(metadata, buffer.data(), chunk.size);
            started = true;
        }
        boundary = chunk.boundary;
        if (described && boundary == kBoundaryEndOfSide) {
            if (!files.FinishSide(metadata.page, metadata.side, error)) return Fail(error);
            std::fprintf(stderr, "page %d %s done\n", metadata.page, metadata.side.c_str());
        } else if (described && boundary == kBoundaryEndOfPage) {
            if (!files.FinishPage(metadata.page, error)) return Fail(error);
            std::fprintf(stderr, "page %d done\n", metadata.page);
        } else if (boundary == kBoundaryIdle && (started || chunk.size == 0)) {
            break;
        } else if (boundary != kBoundaryData && boundary != kBoundaryIdle) {
            break;
        }
    }
    if (!files.FinishAll(error)) return Fail(error);
    for (const std::string& path : files.Written()) std::printf("%s\n", path.c_str());
    std::fprintf(stderr, "%zu images written to %s\n", files.Written().size(), folder.c_str());
    return 0;
}

}  // namespace
}  // namespace j82scan

int main(int argc, char** argv)
{
    j82scan::Arguments args;
    if (!j82scan::ParseArguments(argc, argv, args)) {
        j82scan::Usage();
        return 2;
    }
    if (args.command == "list") return j82scan::List(args);
    if (args.command == "info") return j82scan::Info(args);
    if (args.command == "scan") return j82scan::Scan(args);
    j82scan::Usage();
    return 2;
}
