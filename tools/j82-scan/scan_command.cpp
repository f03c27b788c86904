// scan: a batch from the feeder with the person's options, one file per
// image.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "tools/j82-scan/batch_progress.h"
#include "tools/j82-scan/chunk_metadata.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"
#include "tools/j82-scan/image_files.h"
#include "tools/j82-scan/read_results.h"
#include "tools/j82-scan/scan_options.h"
#include "tools/j82-scan/scan_request.h"

namespace j82scan {

namespace {

// duplex and color assign nothing and rely on the initial values of ScanOptions; an error can
// leave options partly filled, and the caller gives up then.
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
    // JPEG is the default format, so line art turns it off quietly instead of refusing it.
    options.jpeg = format == "jpeg" && options.mode != ScanOptions::Mode::LineArt;
    const std::string resolution = Option(args, "resolution", "300");
    char* end = nullptr;
    const long dpi = std::strtol(resolution.c_str(), &end, 10);
    // strtol stops at the first character it cannot use: "abc" leaves end at the start and
    // "300dpi" leaves it on the d, so both are refused. A number too large for long comes back as
    // LONG_MAX and fails the upper limit.
    if (end == resolution.c_str() || *end != 0 || dpi <= 0 || dpi > 1200) {
        error = "--resolution is a number of dots per inch";
        return false;
    }
    options.resolution = static_cast<int>(dpi);
    return true;
}

}  // namespace

// Checks the arguments and the output folder first and then hands the finished request to one of
// the two roads, so a mistake costs no contact with the scanner.
int ScanCommand(const Arguments& args)
{
    ScanRequest request;
    std::string error;
    if (!ParseScanOptions(args, request.options, error)) return RefuseArguments(args, error);
    const std::string road = Option(args, "road", "hal");
    if (road != "hal" && road != "driver") return RefuseArguments(args, "--road is hal or driver");
    if (road == "hal" && Given(args, "device")) {
        return RefuseArguments(args,
                               "--device is for --road driver; the HAL road scans its service instance's scanner");
    }
    if (road == "driver" && Given(args, "instance")) return RefuseArguments(args, "--instance is for the HAL road");
    const std::string instance = Option(args, "instance", "0");
    // Checked on both roads; on the driver road the default 0 passes. The digit's character code
    // less that of 0 gives the number: "7" gives 7.
    if (instance.size() != 1 || instance[0] < '0' || instance[0] > '9') {
        return RefuseArguments(args, "--instance is a digit from 0 to 9");
    }
    request.instance = instance[0] - '0';
    // The default names end in the extension of the format each image is
    // written in; a pattern given is taken as it is.
    request.namedByFormat = !Given(args, "batch");
    request.overwrite = Given(args, "overwrite");
    request.pattern = Option(args, "batch", "page-%03d-%s");
    if (request.pattern.find('/') != std::string::npos) {
        return RefuseArguments(args, "--batch is a file name and may not hold a folder; give the folder as --out");
    }
    if (!IsValidBatchPattern(request.pattern)) {
        return RefuseArguments(args, "--batch takes one %d for the page and one %s for the side");
    }
    request.folder = Option(args, "out", ".");
    // stat follows symbolic links, so a link to a folder is accepted.
    struct stat info {};
    if (stat(request.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return RefuseArguments(args, "no folder " + request.folder);
    }
    // Both are found before the scanner is opened: no sheet is fed for
    // images that could not be kept.
    if (const std::string problem = FolderWriteProblem(request.folder); !problem.empty()) {
        return Fail("cannot write into " + request.folder + ": " + problem);
    }
    if (!request.overwrite) {
        const std::string there = FirstBatchFileIn(request.folder, request.pattern, request.namedByFormat);
        if (!there.empty()) {
            return Fail(request.folder + " already holds " + there +
                        " of a batch; give another --out or --batch, or --overwrite to replace such files");
        }
    }
    return road == "hal" ? ScanThroughHal(request) : ScanThroughDriver(args, request);
}

// Sends the edited settings back to the driver, locks the scanner and reads chunks until a
// boundary ends the batch. From the point where files exists, every return goes through EndBatch,
// with the reason or with an empty text for success.
int ScanThroughDriver(const Arguments& args, const ScanRequest& request)
{
    std::string error;
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);

    auto supported = c.driver.Request(c.handle, PYRLLD_CC_GET_SUPPORTED);
    if (!supported.ok) return Fail("the supported settings failed: " + supported.error);
    // A copy, since ApplyScanOptions rewrites the document in place.
    std::u16string settings = supported.xmlOut;
    if (!ApplyScanOptions(settings, request.options, error)) return Fail(error);
    const auto set = c.driver.Request(c.handle, PYRLLD_CC_SET_CURRENT, settings.c_str(), false);
    // An adjusted value is a notice: it is printed below and the scan goes on.
    if (!set.ok && !ErrorHasCode(set.error, LLD_ERR_VALUE_ADJUSTED)) {
        return Fail("the settings were refused: " + set.error);
    }
    if (!set.ok) std::fprintf(stderr, "j82-scan: %s\n", set.error.c_str());

    if (!LockScanner(c, error)) return Fail(error);

    ImageFiles files(request.folder, request.pattern, request.namedByFormat, request.overwrite);
    BatchProgress progress(files);
    std::vector<BYTE> buffer(0x80000);
    DWORD boundary = PYRLLD_BOUNDARY_IDLE;
    bool started = false;
    for (;;) {
        // The last chunk's boundary goes into the next read, starting as idle. The buffer is
        // reused, so Add must be done with the bytes before the loop comes round.
        const auto chunk = c.driver.Read(c.handle, buffer.data(), buffer.size(), boundary);
        if (!chunk.ok) {
            // No data is not the end of the batch, so the read is simply repeated.
            if (ErrorHasCode(chunk.error, LLD_RESULT_NO_DATA)) continue;
            // What the batch held before the failure is not a whole image.
            return EndBatch(files, request.folder, "the scan failed: " + chunk.error);
        }
        ChunkMetadata metadata;
        const bool described = ParseChunkMetadata(chunk.metadata, metadata);
        if (described && chunk.size > 0) {
            progress.Add(metadata, buffer.data(), chunk.size);
            // From here on an idle boundary means the batch is over, even on a chunk that holds
            // data.
            started = true;
        }
        boundary = chunk.boundary;
        // The page and side that ended are named by this chunk's own metadata, so these two cases
        // need it parsed. Its data was added above, before the side is closed.
        if (described && boundary == PYRLLD_BOUNDARY_END_OF_SIDE) {
            if (!progress.SideEnded(metadata.page, metadata.side, error)) return EndBatch(files, request.folder, error);
        } else if (described && boundary == PYRLLD_BOUNDARY_END_OF_PAGE) {
            if (!progress.PageEnded(metadata.page, error)) return EndBatch(files, request.folder, error);
        } else if (boundary == PYRLLD_BOUNDARY_IDLE && (started || chunk.size == 0)) {
            // The batch ended, with its last page when one was read.
            break;
        } else if (boundary != PYRLLD_BOUNDARY_DATA && boundary != PYRLLD_BOUNDARY_IDLE) {
            // A boundary other than data or idle that was not handled above ends the loop as well.
            break;
        }
    }
    // Finish can still fail after the last read, so its result decides how the batch ends.
    if (!progress.Finish(error)) return EndBatch(files, request.folder, error);
    return EndBatch(files, request.folder, "");
}

}  // namespace j82scan
