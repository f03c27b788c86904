#pragma once

// A sheet in the simulated document feeder: what is printed on its two
// sides, its length, and the fault it brings with it.
#include <cstdint>
#include <memory>
#include <optional>

#include "sim/feeder/side_content.h"

namespace sim {

// What goes wrong with a sheet.
//   DoubleFeedInRead   the double-feed sensor trips while `side` is read, at
//                      line `atLine`: the read that reaches that line sends
//                      the lines before it and ends in CHECK CONDITION
//                      (ASC 0x80, ASCQ 0x05); the sheet leaves the feeder.
//   Jam                the same at that line with ASCQ 0x01 (item jammed).
//   DoubleFeedAtRelease the sheet is read whole; the RELEASE UNIT of unit 0
//                      that follows its page ends in CHECK CONDITION
//                      (ASC 0x80, ASCQ 0x05).
//   Misfeed            the sheet does not feed: the scan start (SCAN, or the
//                      first image read of the second generation) ends in
//                      CHECK CONDITION (ASC 0x80, ASCQ 0x1D); the sheet is
//                      taken out.
//   HeldAtFeed         not a fault but a test's hold: the sheet waits at the
//                      feed until the test lets it go on
//                      (SimulatedDevice::ReleaseDelayed). The first image
//                      read of its page stays pending with its data, as a
//                      Delayed fault holds a read, but its command goes on:
//                      once let go the read completes with the page's first
//                      bytes and the status follows as usual. An unplug
//                      completes the held read with 1167. So a test chooses
//                      the sheet at which something happens in the middle of
//                      a batch, whatever the speed of the host.
enum class SheetFaultKind : std::uint8_t { None, DoubleFeedInRead, Jam, DoubleFeedAtRelease, Misfeed, HeldAtFeed };

struct SheetFault {
    SheetFaultKind kind = SheetFaultKind::None;
    SheetSide side = SheetSide::Front;
    std::uint32_t atLine = 1;  // at least 1: the line the fault strikes before
};

// How the sheet enters the scanner: through the input tray, or as a special
// sheet through the front or the rear path (bits 0x20 and 0x10 of the media
// status byte while it is the next sheet).
enum class SheetPath : std::uint8_t { Tray, FrontPath, RearPath };

struct Sheet {
    // The number in the line tags of its test pages; 0 when loaded: the
    // feeder numbers sheets 1, 2, ... in the order they are loaded.
    std::uint16_t number = 0;
    // Null: the generated test page of the side.
    std::shared_ptr<const SideContent> front;
    std::shared_ptr<const SideContent> back;
    // Length in thousandths of an inch; nullopt: at least as long as any
    // window. A shorter sheet ends its images early (lines = length × YRes / 1000).
    std::optional<std::uint32_t> lengthMils;
    // The engine finds the side blank: its image read ends in CHECK
    // CONDITION (ASC 0x80, ASCQ 0x21).
    bool frontBlank = false;
    bool backBlank = false;
    SheetFault fault;
    SheetPath path = SheetPath::Tray;
};

}  // namespace sim
