/*
 * Makes a batch's images directly with the simulator's image functions and reports the time and
 * the bytes, as the baseline beneath the driver. The engine's state supplies the job, so a window
 * must have been set before the call. Each sheet then takes one of two paths: a single interleaved
 * image of both sides, or a separate JPEG or raw image for each side the job selects.
 */
#include "tools/j82-bench/page_making.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "sim/engine/image_engine.h"
#include "sim/feeder/side_content.h"
#include "sim/image/jpeg_side_image.h"
#include "sim/image/side_image.h"

namespace j82bench {

bool MakePages(const sim::SimulatedDevice& device, std::size_t sheets, bool repeated, PageMaking& making,
               std::string& error)
{
    // One snapshot serves the whole loop, so every sheet is made for the same job.
    const sim::EngineState state = device.State();
    const std::optional<sim::ImageJob> job = sim::ImageJobOfEngine(state);
    if (!job) {
        error = "the engine holds no image job";
        return false;
    }
    const bool restart = job->transferMode == sim::kTransferRestart;
    const auto framing = device.Profile().engineFramedJpeg ? sim::JpegFraming::WholeStream : sim::JpegFraming::ScanData;
    making = PageMaking{};
    const auto start = std::chrono::steady_clock::now();
    // With repeated sheets one is made and timed, whatever the batch size; zero sheets make none.
    // The seconds are not scaled up, as the engine too makes those pages once.
    const std::size_t made = repeated ? std::min<std::size_t>(sheets, 1) : sheets;
    for (std::size_t i = 0; i < made; ++i) {
        const auto number = static_cast<std::uint16_t>(i + 1);
        const auto front = sim::TestPage(number, sim::SheetSide::Front);
        const auto back = sim::TestPage(number, sim::SheetSide::Back);
        // Only raw duplex in block-interleaved transfer joins both sides in one image; JPEG duplex
        // goes on to the separate sides below.
        if (job->Duplex() && !job->jpeg && job->transferMode == sim::kTransferBlockInterleaved) {
            making.bytes +=
                sim::InterleavedSideImage(*front, *back, job->format, job->linesPerSide, job->blockLines).bytes.size();
            continue;
        }
        std::vector<std::shared_ptr<const sim::SideContent>> sides;
        // Each test excludes the opposite single side, so a job for both sides passes both, front
        // first.
        if (job->sides != sim::SideSelection::Back) sides.push_back(front);
        if (job->sides != sim::SideSelection::Front) sides.push_back(back);
        for (const auto& content : sides) {
            if (job->jpeg) {
                const auto image =
                    sim::JpegSideImage(*content, *job, job->linesPerSide, restart, framing, state.image.exif);
                if (!image) {
                    error = "libjpeg refused the image";
                    return false;
                }
                making.bytes += image->bytes.size();
            } else {
                // A segment length of 0 is passed unless the job transfers with restarts.
                making.bytes +=
                    sim::RawSideImage(*content, job->format, job->linesPerSide, restart ? job->segmentLines : 0)
                        .bytes.size();
            }
        }
    }
    making.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (made > 0) making.bytes = making.bytes / made * sheets;
    return true;
}

}  // namespace j82bench
