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
    std::string productRevision;      // the firmware version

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
    bool doubleFeedButtons = false;   // the double-feed-detection panel's buttons
    bool powerOffTimer = false;
    bool ultrasonicControl = false;   // individual control of the ultrasonic sensors
    bool imprinter = false;
    bool lcd = false;
    bool engineFramedJpeg = false;    // the engine frames its JPEG stream itself
    bool trayHeight = false;

    // The background reference of the second-generation identity (front
    // values first, back values last); a mean of at most 128 marks a dark
    // background.
    std::array<std::uint8_t, 9> backgroundReference{};

    // Length the second-generation identity reply announces; 0 announces its
    // natural length. A larger length pads the reply with zeros.
    std::uint16_t identityReplyLength = 0;
};

// The Stravo J82: a sheet-fed duplex scanner with an automatic document feeder
// (8.5 x 14 inches, long documents to 236 inches), 600 dpi optical, four
// buttons (simplex, duplex and the two double-feed buttons), an ultrasonic
// double-feed sensor, power-saving and power-off timers, no flatbed.
ModelProfile J82Profile();

}  // namespace sim
