/*
 * Turns the sheets in the feeder into the data and sense of image reads. StartPage takes a sheet
 * and builds its images whole; each read then cuts bytes from the current image, and Advance
 * chooses the image for the next read or finishes the page. The page in state.image.page is what
 * links these calls. A classic read needs a scan start before each page, while a second-generation
 * read can start the page itself. Releasing unit 0 reports a double feed left over from a finished
 * page.
 */
#include "sim/engine/image_engine.h"

#include <algorithm>
#include <utility>

#include "sim/engine/image_sense.h"
#include "sim/image/jpeg_side_image.h"

namespace sim {

namespace {

std::uint32_t SheetLines(const Sheet& sheet, const ImageJob& job)
{
    if (!sheet.lengthMils) return job.linesPerSide;
    // A sheet of 11000 mils at 300 lines per inch gives 3300 lines. The product is formed in 64
    // bits, and the result stays between 1 and the job's linesPerSide.
    const std::uint64_t lines = static_cast<std::uint64_t>(*sheet.lengthMils) * job.yRes / 1000;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(lines, 1, job.linesPerSide));
}

std::shared_ptr<const SideContent> ContentOf(const Sheet& sheet, SheetSide side)
{
    const auto& given = side == SheetSide::Front ? sheet.front : sheet.back;
    return given ? given : TestPage(sheet.number, side);
}

// A window of one line over both sides is the driver scanning the
// background: the engine reads it with no sheet fed, the front line first
// (of the background raster when the test set one, else the background
// level).
bool IsBackgroundLineWindow(const EngineState& state)
{
    const std::optional<ScanWindow>& window = state.scanSetup.window;
    // A job set by the test comes first: with one, even a one-line duplex window feeds a sheet.
    return !state.image.job && window && window->lines == 1 && window->Duplex() && window->bytesPerLine > 0;
}

void StartBackgroundLine(EngineState& state)
{
    // The caller must have checked the window with IsBackgroundLineWindow, since it is
    // dereferenced here unchecked.
    const ScanSetupState& setup = state.scanSetup;
    const std::uint32_t bytes = setup.window->bytesPerLine;
    ActivePage page;
    page.background = true;
    page.job.sides = SideSelection::Duplex;
    page.job.linesPerSide = 1;
    for (const SheetSide side : {SheetSide::Front, SheetSide::Back}) {
        SideImage line;
        line.bytes.assign(bytes, setup.backgroundLevel);
        if (setup.backgroundRaster) {
            // The raster holds the front line, then the back line: with 100 bytes per line the
            // back starts at byte 100. Where the raster is too short, the bytes keep the
            // background level.
            const std::size_t from = side == SheetSide::Front ? 0 : bytes;
            for (std::size_t i = 0; i < bytes && from + i < setup.backgroundRaster->size(); ++i) {
                line.bytes[i] = (*setup.backgroundRaster)[from + i];
            }
        }
        // ReadOfPage looks up a segment for every image that is not blank, so even a single line
        // needs one.
        line.segments.push_back({line.bytes.size(), 1});
        line.widthPixels = setup.window->pixelsPerLine;
        line.lines = 1;
        ImageRead read;
        read.side = side;
        read.image = std::make_shared<const SideImage>(std::move(line));
        page.images.push_back(std::move(read));
    }
    state.image.page = std::move(page);
}

// Puts a page in state.image.page and returns nullopt, or returns the sense and leaves no page
// there.
std::optional<SenseData> StartPage(const ModelProfile& profile, EngineState& state)
{
    if (IsBackgroundLineWindow(state)) {
        StartBackgroundLine(state);
        return std::nullopt;
    }
    // The job is checked before the tray, so a read without a job leaves the sheets where they
    // are. From the pop on the sheet is gone: after a misfeed or a failed build, the next start
    // takes the sheet behind it.
    const std::optional<ImageJob> job = ImageJobOfEngine(state);
    if (!job) return ScanSequenceSense();
    if (state.feeder.sheets.empty()) return NoDocumentSense();
    Sheet sheet = std::move(state.feeder.sheets.front());
    state.feeder.sheets.pop_front();
    if (sheet.fault.kind == SheetFaultKind::Misfeed) return FeederSense(kAscqMisfeed);

    const std::uint32_t lines = SheetLines(sheet, *job);
    ActivePage page;
    page.job = *job;
    auto add = [&](SheetSide side, bool blank) -> bool {
        const auto content = blank ? WhitePage() : ContentOf(sheet, side);
        const bool restart = job->transferMode == kTransferRestart;
        SideImageInputs inputs{content, *job, lines, restart, profile.engineFramedJpeg, state.image.exif};
        // Images are looked up by all the inputs that shape them, so sheets that share content and
        // settings need not be rendered again.
        std::shared_ptr<const SideImage> made = state.image.kept.Find(inputs);
        if (!made) {
            std::optional<SideImage> image;
            if (job->jpeg) {
                image = JpegSideImage(*content, *job, lines, restart,
                                      inputs.wholeStream ? JpegFraming::WholeStream : JpegFraming::ScanData,
                                      state.image.exif);
            } else {
                image = RawSideImage(*content, job->format, lines, restart ? job->segmentLines : 0);
            }
            if (!image) return false;
            made = std::make_shared<const SideImage>(std::move(*image));
            state.image.kept.Keep(std::move(inputs), made);
        }
        ImageRead read;
        read.side = side;
        read.blank = blank;
        read.image = std::move(made);
        page.images.push_back(std::move(read));
        return true;
    };
    bool built = true;
    switch (job->sides) {
    case SideSelection::Front: built = add(SheetSide::Front, sheet.frontBlank); break;
    case SideSelection::Back: built = add(SheetSide::Back, sheet.backBlank); break;
    case SideSelection::Duplex:
        // Here both sides become one image, so the page has a single ImageRead and counts as blank
        // only when both sides are. This image is not put among the kept ones.
        if (!job->jpeg && job->transferMode == kTransferBlockInterleaved) {
            const bool blank = sheet.frontBlank && sheet.backBlank;
            const auto front = blank ? WhitePage() : ContentOf(sheet, SheetSide::Front);
            const auto back = blank ? WhitePage() : ContentOf(sheet, SheetSide::Back);
            ImageRead read;
            read.bothSides = true;
            read.blank = blank;
            read.image = std::make_shared<const SideImage>(
                InterleavedSideImage(*front, *back, job->format, lines, job->blockLines));
            page.images.push_back(std::move(read));
        } else {
            built = add(SheetSide::Front, sheet.frontBlank) && add(SheetSide::Back, sheet.backBlank);
        }
        break;
    }
    if (!built) return ScanSequenceSense();
    page.heldAtFeed = sheet.fault.kind == SheetFaultKind::HeldAtFeed;
    page.sheet = std::move(sheet);
    state.image.page = std::move(page);
    return std::nullopt;
}

// The byte of the image before which a double feed or jam strikes, or 0
// when it does not strike in this image.
std::size_t FaultOffset(const ActivePage& page, const ImageRead& read)
{
    const SheetFault& fault = page.sheet.fault;
    if (fault.kind != SheetFaultKind::DoubleFeedInRead && fault.kind != SheetFaultKind::Jam) return 0;
    if (!read.bothSides && read.side != fault.side) return 0;
    const std::uint32_t line = std::max<std::uint32_t>(fault.atLine, 1);
    const SideImage& image = *read.image;
    // An interleaved image counts the lines of both sides, while the fault's line is counted on
    // one side.
    const std::uint32_t sideLines = read.bothSides ? image.lines / 2 : image.lines;
    if (line >= sideLines) return 0;
    if (page.job.jpeg) {
        return std::max<std::size_t>(1, image.bytes.size() * line / sideLines);
    }
    const std::size_t bpl = page.job.format.bytesPerLine;
    if (!read.bothSides) return line * bpl;
    const std::uint32_t block = std::max<std::uint16_t>(page.job.blockLines, 1);
    const std::size_t blockIndex = line / block;
    const std::size_t sideIndex = fault.side == SheetSide::Back ? 1 : 0;
    const std::uint32_t blockStart = static_cast<std::uint32_t>(blockIndex) * block;
    const std::uint32_t thisBlock = std::min(block, sideLines - blockStart);
    return (static_cast<std::size_t>(blockStart) * 2 + sideIndex * thisBlock + (line - blockStart)) * bpl;
}

void FinishPage(EngineState& state)
{
    ImageEngineState& engine = state.image;
    // Must be read before the page is dropped. Each finished page overwrites the flag, which the
    // release of unit 0 reports.
    engine.doubleFeedAtRelease = engine.page->sheet.fault.kind == SheetFaultKind::DoubleFeedAtRelease;
    if (!engine.page->background) ++engine.pagesDone;
    engine.page.reset();
    engine.scanStarted = false;
}

// The image the next read serves, after a read of the current one.
void Advance(EngineState& state, bool boundary)
{
    // FinishPage destroys the page this reference names, so nothing may use it after that call.
    ActivePage& page = *state.image.page;
    if (std::all_of(page.images.begin(), page.images.end(), [](const ImageRead& r) { return r.ended; })) {
        FinishPage(state);
        return;
    }
    if (page.images.size() < 2) return;
    const std::size_t other = 1 - page.current;
    const bool ended = page.images[page.current].ended;
    // Once the other side has ended, the reads stay on the current one until it ends too.
    if (page.images[other].ended) return;
    // Sequential mode changes sides at the end of an image, restart mode also at each segment
    // boundary, and the other modes after every read.
    switch (page.job.transferMode) {
    case kTransferSequential:
        if (ended) page.current = other;
        break;
    case kTransferRestart:
        if (ended || boundary) page.current = other;
        break;
    default: page.current = other; break;
    }
}

std::vector<std::uint8_t> Take(const ImageRead& read, std::size_t n)
{
    const auto first = read.image->bytes.begin() + static_cast<std::ptrdiff_t>(read.delivered);
    return std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(n));
}

// One read of the page in progress: at most `length` bytes of its current
// image, and the condition the read ends with.
CommandResult ReadOfPage(EngineState& state, std::uint32_t length)
{
    ImageEngineState& engine = state.image;
    ActivePage& page = *engine.page;
    ImageRead& read = page.images[page.current];
    const SideImage& image = *read.image;
    ImageCondition condition;
    condition.widthPixels = image.widthPixels;
    condition.imageBytes = static_cast<std::uint32_t>(image.bytes.size());

    // A blank image is over after one read: what does not fit in length is dropped, and the
    // condition carries the count really sent.
    if (read.blank) {
        const std::size_t n = std::min<std::size_t>(length, image.bytes.size());
        std::vector<std::uint8_t> data = Take(read, n);
        read.delivered = image.bytes.size();
        read.ended = true;
        condition.delivered = static_cast<std::uint32_t>(n);
        condition.lines = image.lines;
        Advance(state, false);
        return CommandResult::InThenCheck(std::move(data), BlankPageSense(condition));
    }

    const std::size_t segmentEnd = image.segments[read.segment].end;
    // A read never crosses a segment end: at byte 3000 of a segment ending at 4000, a request for
    // 2000 bytes gets 1000.
    const std::size_t n = std::min<std::size_t>(length, segmentEnd - read.delivered);
    const std::size_t faultAt = FaultOffset(page, read);
    // A fault exactly at the end of this read strikes now, with all n bytes sent; the next read
    // would start at that offset and no longer match. An offset of 0 never matches. The page is
    // dropped without being counted.
    if (faultAt > read.delivered && faultAt <= read.delivered + n) {
        std::vector<std::uint8_t> data = Take(read, faultAt - read.delivered);
        const std::uint8_t ascq = page.sheet.fault.kind == SheetFaultKind::Jam ? kAscqJammed : kAscqDoubleFeed;
        engine.page.reset();
        engine.scanStarted = false;
        return CommandResult::InThenCheck(std::move(data), FeederSense(ascq));
    }

    std::vector<std::uint8_t> data = Take(read, n);
    read.delivered += n;
    condition.delivered = static_cast<std::uint32_t>(n);
    CommandStatus status;
    bool boundary = false;
    // The end of the image is tested before the segment end, so that finishing the last segment
    // ends the image instead of moving the index past it. In restart mode the lines reported are
    // those of the last segment alone.
    if (read.delivered == image.bytes.size()) {
        read.ended = true;
        condition.lines = page.job.transferMode == kTransferRestart ? image.segments.back().lines : image.lines;
        status = EndOfImageSense(condition);
    } else if (read.delivered == segmentEnd) {
        condition.lines = image.segments[read.segment].lines;
        ++read.segment;
        boundary = true;
        status = RestartBoundarySense(condition);
    }
    // Advance may destroy the page, and with it read and image, so the data and status are
    // complete before this call.
    Advance(state, boundary);
    CommandResult result = CommandResult::In(std::move(data));
    result.status = status;
    return result;
}

}  // namespace

CommandStatus ImageEngineStartScan(const ModelProfile& profile, EngineState& state)
{
    // A repeated start keeps the page in progress and feeds no further sheet.
    if (state.image.page) return std::nullopt;
    if (auto sense = StartPage(profile, state)) return sense;
    state.image.scanStarted = true;
    return std::nullopt;
}

CommandResult ImageEngineRead(const ModelProfile& profile, EngineState& state, CommandGeneration generation,
                              std::uint32_t length)
{
    ImageEngineState& engine = state.image;
    if (!engine.page) {
        if (generation == CommandGeneration::Classic && !engine.scanStarted) {
            return CommandResult::InThenCheck({}, ScanSequenceSense());
        }
        if (auto sense = StartPage(profile, state)) return CommandResult::InThenCheck({}, *sense);
    }
    // A zero-length read can start the page but takes nothing from it, and it leaves the hold in
    // place for the first read that asks for data.
    if (length == 0) return CommandResult::In({});
    // The first read of a sheet held at the feed: its data waits for the
    // test's release.
    const bool held = std::exchange(engine.page->heldAtFeed, false);
    CommandResult result = ReadOfPage(state, length);
    result.holdDataIn = held;
    return result;
}

void ImageEngineNewWindow(EngineState& state)
{
    ImageEngineState& engine = state.image;
    // The sheet of a dropped page does not return to the tray. A double feed waiting for the
    // release is kept.
    engine.page.reset();
    engine.scanStarted = false;
}

CommandStatus ImageEngineReleaseUnit(EngineState& state, std::uint8_t unit)
{
    ImageEngineState& engine = state.image;
    if (unit == 1) {
        // A cancel: the sheet of a page in progress leaves the feeder.
        engine.page.reset();
        engine.scanStarted = false;
        engine.doubleFeedAtRelease = false;
        return std::nullopt;
    }
    if (unit != 0) return std::nullopt;
    // Copied before it is cleared, so the double feed is reported by one release only; the page is
    // dropped either way.
    const bool doubleFeed = engine.doubleFeedAtRelease;
    engine.doubleFeedAtRelease = false;
    engine.page.reset();
    engine.scanStarted = false;
    if (doubleFeed) return FeederSense(kAscqDoubleFeed);
    return std::nullopt;
}

}  // namespace sim
