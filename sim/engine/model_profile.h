#pragma once

// The simulated scanner model: every value by which a simulated device shows
// itself (USB identity, installation names, the engine's identity block) in
// one place. Tests take a profile, change what they need and hand it to the
// simulated device; the identity commands build their replies from it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What the engine's NVRAM holds when it leaves the factory (before any SEND
// of the block or of a timer): counters, dates, the serial number, timers.
struct NVRAMValues {
    std::uint32_t padScanCount = 0;
    std::uint32_t adfSimplexScanCount = 0;
    std::uint32_t adfDuplexScanCount = 0;
    std::uint32_t flatbedScanCount = 0;
    std::uint16_t bornYear = 0;
    std::uint16_t bornMonth = 0;
    std::uint16_t bornDay = 0;
    std::uint16_t firstScanYear = 0;
    std::uint16_t firstScanMonth = 0;
    std::uint16_t firstScanDay = 0;
    std::string serialNumber;           // 24 characters on the wire, zero-padded
    std::uint16_t powerSavingTime = 0;  // minutes
    std::uint16_t powerOffTime = 0;     // minutes
    std::uint16_t erpTime = 0;          // minutes
    std::uint32_t rollerCount = 0;
    std::uint32_t multifeedCount = 0;
    std::uint32_t jamCount = 0;
};

// The two headers of the second-generation NVRAM reply: format byte 2 with
// the size as 16 bits at bytes 3-4 (the block from byte 5), or another format
// byte with the size in byte 3 alone (the block from byte 4).
enum class NVRAMReplyHeader : std::uint8_t { WordSize, ByteSize };

// The calibration-format record (READ of the calibration data type).
struct CalibrationValues {
    std::uint16_t pixelPerLine = 0;
    std::uint8_t bytesPerChannel = 0;
    std::uint8_t lineCount = 0;
    std::uint8_t gain = 0;            // red, green and blue alike
    std::uint16_t shadingTarget = 0;  // red, green and blue alike
    std::uint16_t darkShading = 0;    // red, green and blue alike
    std::uint16_t steps = 0;          // the number of calibration steps
    std::uint32_t runningPolls = 0;   // progress polls that report "running" before "finished"
};

// The post-imprinter's records and its ink.
struct ImprinterValues {
    std::uint32_t inquiryValue = 0;  // the 32-bit field of the inquiry record (bytes 14-17)
    std::uint32_t printedCount = 0;  // the first 32-bit field of the information record (bytes 3-6)
    std::uint32_t nvmCount = 0;      // the first 32-bit field of the non-volatile record (bytes 17-20)
    std::array<std::uint8_t, 2> ink{};
};

struct ModelProfile {
    // USB and installation identity (interface path, device key).
    std::uint16_t usbVendorId = 0;
    std::uint16_t usbProductId = 0;
    std::string usbSerialNumber;  // the instance part of the interface path
    std::string friendlyName;     // FriendlyName of the device key
    std::string modelName;        // HAL_MODEL of the device key

    // Engine identity strings (space-padded to 8, 16 and 4 characters on the wire).
    std::uint8_t peripheralType = 6;  // 6 = scanner
    std::string vendorIdent;
    std::string productIdent;
    std::string productRevision;  // the firmware version

    // Resolutions in dots per inch.
    std::uint16_t opticalResolution = 0;
    std::uint16_t maximumResolution = 0;

    // Document sizes in 1/300 inch; the hard maximum is a 24-bit number.
    std::uint16_t adfMaxWidth = 0;
    std::uint16_t adfMaxLength = 0;
    std::uint32_t adfHardMaxLength = 0;
    std::uint16_t flatbedMaxWidth = 0;
    std::uint16_t flatbedMaxLength = 0;
    std::uint16_t transparencyMaxWidth = 0;
    std::uint16_t transparencyMaxLength = 0;

    // Pixel bounds: line widths are multiples of these numbers of pixels.
    std::uint8_t colorPixelBound = 1;
    std::uint8_t grayPixelBound = 1;
    std::uint8_t gray4PixelBound = 1;
    std::uint8_t lineartPixelBound = 1;
    std::uint8_t halftonePixelBound = 1;
    std::uint8_t errorDiffusionPixelBound = 1;

    std::uint8_t buttonCount = 0;
    std::vector<std::uint8_t> halftonePatterns;  // pattern indexes (at most 10)
    std::uint8_t errorDiffusionCount = 0;

    // Abilities the identity block announces.
    bool doubleFeedButtons = false;  // the double-feed-detection panel's buttons
    bool powerOffTimer = false;
    bool ultrasonicControl = false;  // individual control of the ultrasonic sensors
    bool imprinter = false;
    bool lcd = false;
    bool engineFramedJpeg = false;   // the engine frames its JPEG stream itself
    bool engineKeepsWindow = false;  // a following page needs no new window or tables
    // The ERP power-off timer: the engine takes its SEND. Neither identity
    // reply carries it (its bit lies beyond what INQUIRY delivers).
    bool erpTimer = false;
    bool trayHeight = false;
    // The engine reports its background raster (READ 0x9B). The
    // second-generation identity always says so; the classic identity says
    // so in AbilityEx6 bit 1 (byte 95) only with this set. Without it the
    // driver scans the background itself: a one-line duplex window, read
    // with no sheet fed.
    bool engineBackgroundRaster = true;

    // The background reference of the second-generation identity (front
    // values first, back values last); a mean of at most 128 marks a dark
    // background.
    std::array<std::uint8_t, 9> backgroundReference{};

    // Length the second-generation identity reply announces; 0 announces its
    // natural length. A larger length pads the reply with zeros.
    std::uint16_t identityReplyLength = 0;

    // The NVRAM block as shipped, the header of its second-generation reply,
    // and the size that header announces (0: the natural size, 172 or 171;
    // a larger size pads the reply with zeros).
    NVRAMValues nvram;
    NVRAMReplyHeader nvramReplyHeader = NVRAMReplyHeader::WordSize;
    std::uint16_t nvramAnnouncedSize = 0;

    CalibrationValues calibration;
    ImprinterValues imprinterValues;
    // The input tray's thirteen ability values and its height at power-on
    // (the engine takes a tray-height SEND only with trayHeight).
    std::array<std::uint16_t, 13> trayAbilities{};
    std::uint16_t trayHeight0 = 0;
    // The LCD's string entries at power-on, and the 32-bit value of the
    // string information header.
    std::vector<std::string> lcdStrings;
    std::uint32_t lcdStringInfoValue = 0;
    // Most bytes a flash transfer may hold in all.
    std::uint32_t flashCapacity = 16u << 20;
};

// The Stravo J82: a sheet-fed duplex scanner with an automatic document feeder
// (2592/300 inch wide, 14 inches long, long documents to 236 inches; every
// pixel bound 1), 600 dpi optical, four
// buttons (simplex, duplex and the two double-feed buttons), an ultrasonic
// double-feed sensor, power-saving and power-off timers, no flatbed.
ModelProfile J82Profile();

}  // namespace sim
