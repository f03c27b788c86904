#pragma once

// What the engine keeps of a scan's set-up: the window of the last SET
// WINDOW, the tables and lengths sent with it, the duplex transfer mode, the
// lamp, the feeder's media status, the double-feed button, the background
// raster and whether a scan was started. The scan-window commands
// (sim/commands/window_commands.cpp and the table, media and lamp groups)
// write it; the image data is produced from it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

enum class ImageKind : std::uint8_t {
    LineArt,          // 1 bit per pixel
    DitheredLineArt,  // 1 bit per pixel, halftone or error diffusion
    Gray,             // 8 bits per pixel
    Colour,           // 24 bits per pixel (8 per channel, RGB)
    Unknown,
};

enum class ImageCompression : std::uint8_t {
    None,
    JPEG,             // page length detected by the engine
    JPEGFixedLength,  // JPEG of the full window length
    Unknown,
};

// Where the window's sheet comes from and which sides are scanned.
enum class WindowSource : std::uint8_t {
    Flatbed,       // not a sheet-feeder window
    FeederFront,   // sheet feeder, front side
    FeederDuplex,  // sheet feeder, both sides (one window covers both)
    FeederBack,    // sheet feeder, back side only
};

// The window of a SET WINDOW, parsed from either generation into one form.
// Positions and sizes in 1/1200 inch, resolutions in dots per inch.
struct ScanWindow {
    enum class Generation : std::uint8_t { Classic, Second } generation = Generation::Second;

    std::uint16_t xResolution = 0;
    std::uint16_t yResolution = 0;
    std::uint32_t xStart = 0;
    std::uint32_t yStart = 0;
    std::uint32_t width = 0;
    std::uint32_t length = 0;  // per side for duplex

    ImageKind imageKind = ImageKind::Unknown;
    std::uint8_t bitsPerPixel = 0;  // 1, 8 or 24
    std::uint32_t pixelsPerLine = 0;
    std::uint32_t bytesPerLine = 0;
    std::uint32_t lines = 0;  // both sides together for duplex

    ImageCompression compression = ImageCompression::None;
    std::uint8_t compressionArgument = 0;  // JPEG sampling (3 4:4:4, 2 4:2:2, 1 other; 4 gray)
    std::uint8_t jpegQuality = 0;          // as sent (the driver sends 128 with its own tables)

    WindowSource source = WindowSource::Flatbed;
    bool Duplex() const { return source == WindowSource::FeederDuplex; }

    std::uint8_t brightness = 0;
    std::uint8_t contrast = 0;
    std::uint8_t threshold = 0;
    std::uint8_t highlight = 0;
    std::uint8_t shadow = 0;
    std::uint16_t halftone = 0;
    bool inverted = false;
    std::uint16_t pagesPerJob = 0;  // 0 continuous, 1 single sheet
    std::uint8_t backgroundLines = 0;
    bool doubleFeedDetection = false;

    // The window as received: the 96-byte block, or the classic block
    // (8-byte header and descriptor) as sent, big-endian fields included.
    std::vector<std::uint8_t> raw;
};

struct JPEGTables {
    std::array<std::uint8_t, 64> luminance{};
    std::array<std::uint8_t, 64> chrominance{};
};

struct LampState {
    bool on = true;
    // Status reads that answer "warming up" (2) before the lamp is ready
    // (1); a lamp switched on from off starts again with warmUpReads.
    std::uint32_t warmingReadsLeft = 0;
    std::uint32_t warmUpReads = 0;
    // A lamp fault: every status read answers this value.
    std::optional<std::uint8_t> faultStatus;
};

struct UltrasonicSensorSetting {
    std::uint16_t value = 0;  // the left and centre sensor bytes, as the host held them
    std::uint8_t right = 0;
};

struct ScanSetupState {
    // The last window set (both generations); windowsSet counts them.
    std::optional<ScanWindow> window;
    std::uint32_t windowsSet = 0;

    // Gamma tables by channel (0 red, 1 green, 2 blue), as sent (without the
    // second generation's 8-byte header).
    std::array<std::vector<std::uint8_t>, 3> gammaTables;
    // The nine colour-matrix coefficients.
    std::optional<std::array<std::uint16_t, 9>> colourMatrix;
    std::optional<JPEGTables> jpegTables;
    // Truncation lengths: A (data type 0x95), B (0x96).
    std::optional<std::uint32_t> truncationLengthA;
    std::optional<std::uint32_t> truncationLengthB;
    // The 68-byte image-processing record as sent.
    std::vector<std::uint8_t> imageProcessing;
    std::optional<UltrasonicSensorSetting> ultrasonicSensors;

    // Answer of the duplex-transfer-mode read: the mode (0 sides alternate,
    // 3 block interleave, 5, 6 with restart markers, 7) and the block size
    // in lines.
    std::uint8_t duplexTransferMode = 0;
    std::uint16_t duplexBlockSize = 1;

    LampState lamp;

    // A fixed answer of the media check (bit 0 a sheet is loaded, bits 0x30
    // the path: 0x20 front, 0x10 rear); without one the feeder's sheets
    // decide (MediaStatusByte, sim/feeder/feeder_state.h).
    std::optional<std::uint8_t> mediaStatus;
    // The double-feed-detection button status (GET STATUS page 3).
    std::uint8_t dfdButtonStatus = 0;
    std::uint32_t dfdSelectionResets = 0;
    // Paper control: the modes received (1 eject, 2 rewind), oldest first.
    std::vector<std::uint8_t> paperControls;

    // The background raster: these bytes when set, else the requested
    // length of backgroundLevel.
    std::optional<std::vector<std::uint8_t>> backgroundRaster;
    std::uint8_t backgroundLevel = 0xE0;

    // The scan start: the classic SCAN sets it; the second generation starts
    // at its first image read.
    bool scanStarted = false;
    std::uint32_t scanStarts = 0;
    std::uint32_t objectPositions = 0;
};

}  // namespace sim
