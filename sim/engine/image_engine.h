#pragma once

// The image engine: it feeds a sheet when a scan starts and hands over the
// images of its sides through READ of data type 0.
//
// A scan starts with SCAN in the classic generation, and with the first
// image read in the second generation (the engine then feeds the next sheet
// itself). An empty feeder ends the start in CHECK CONDITION (ASC 0x80,
// ASCQ 0x03), a misfeeding sheet with ASCQ 0x1D.
//
// Each read sends at most its length. The read that delivers the last byte
// of an image ends in CHECK CONDITION with the end-of-image sense; the read
// that reaches a restart boundary, with the restart-boundary sense; a blank
// side sends what the read can take of a white side and ends with the
// blank-page sense (image_sense.h). An image therefore never ends with a read
// that sends no byte. Sides come in the order of the job's transfer mode:
// simplex one side; duplex modes 0 and 7 (and 3 for JPEG) the front and the
// back by turns, read by read, and the remaining side alone once one has
// ended; mode 5 the front whole, then the back; mode 6 by turns at restart
// boundaries; mode 3 raw lines of both sides in one stream of blocks. When
// every image of the sheet has ended the page is done; the next scan start
// feeds the next sheet.
//
// The first read of a sheet held at the feed keeps its data until the test
// lets the sheet go on (sim/feeder/sheet.h).
//
// RELEASE UNIT of unit 0 ends the scan (a sheet still being read leaves the
// feeder); after a page whose sheet double-fed it ends in CHECK CONDITION
// (ASC 0x80, ASCQ 0x05) once. RELEASE UNIT of unit 1 (a cancel) ends the
// scan the same way, without a double-feed report.
#include <cstdint>
#include <optional>

#include "sim/engine/command_result.h"
#include "sim/image/image_job.h"

namespace sim {

// The answer to READ of image data.
CommandResult ImageEngineRead(const ModelProfile& profile, EngineState& state, CommandGeneration generation,
                              std::uint32_t length);
// The scan start of SCAN: GOOD, or CHECK CONDITION with the sense.
CommandStatus ImageEngineStartScan(const ModelProfile& profile, EngineState& state);
// What RELEASE UNIT of the unit means to the image engine.
CommandStatus ImageEngineReleaseUnit(EngineState& state, std::uint8_t unit);
// A new scan window: the page in progress, if any, is given up and its sheet
// ejected, so no image data of an earlier scan (a host that went away in
// the middle of a page) reaches the new one.
void ImageEngineNewWindow(EngineState& state);

// The image job of the window the engine holds; nullopt before any window.
std::optional<ImageJob> ImageJobOfEngine(const EngineState& state);

}  // namespace sim
