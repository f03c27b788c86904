#pragma once

// The test's controls of a simulated device's document feeder and image
// engine: load sheets, arm their faults, give the image job, read what is
// left. Every call takes the device's lock for its duration.
//
//   sim::FeederControl feeder(installed.Engine());
//   feeder.LoadTestSheets(3);                                  // sheets 1, 2, 3
//   feeder.ArmFault(1, {sim::SheetFaultKind::Jam, sim::SheetSide::Front, 100});
//   sim::Sheet blank; blank.frontBlank = true; feeder.Load(blank);
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/engine/simulated_device.h"
#include "sim/feeder/sheet.h"
#include "sim/image/engine_exif.h"
#include "sim/image/image_job.h"

namespace sim {

class FeederControl {
public:
    explicit FeederControl(SimulatedDevice& device) : m_device(device) {}

    // Puts the sheet behind those already loaded; returns its number (the
    // feeder's next number when the sheet has none).
    std::uint16_t Load(Sheet sheet);
    // `count` sheets with the test page on both sides; returns the first number.
    std::uint16_t LoadTestSheets(std::size_t count);
    // `count` sheets that all carry the test pages of the first one, so that
    // the engine makes their images once and hands the same bytes over for
    // each (the benchmark's pages without the cost of making them); returns
    // the first number.
    std::uint16_t LoadRepeatedTestSheets(std::size_t count);
    // Arms the fault on the sheet `position` places from the next one to
    // feed (0: the next); false when the feeder holds fewer sheets.
    bool ArmFault(std::size_t position, const SheetFault& fault);
    // Takes every sheet out.
    void Empty();
    std::size_t SheetsLeft();
    // The media status byte the feeder shows (sim/feeder/feeder_state.h).
    std::uint8_t MediaStatus();
    // The lamp status every lamp read answers from now on (1 ready, 0 or 2
    // warming up), and what it answers now.
    void SetLampStatus(std::uint8_t status);
    std::uint8_t LampStatus();

    // The image job the engine works to (nullopt: none, image reads fail).
    void SetImageJob(std::optional<ImageJob> job);
    // The Exif segment of engine-framed JPEG streams.
    void SetExifVariant(const ExifVariant& variant);
    // Pages handed over whole.
    std::uint32_t PagesDone();
    // A page is being read (its sheet has left the tray).
    bool PageInProgress();

private:
    SimulatedDevice& m_device;
};

}  // namespace sim
