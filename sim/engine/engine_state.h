#pragma once

// What the engine remembers between commands. Command handlers read and
// change it through their context; groups of commands keep their own part
// here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/engine/scan_setup_state.h"
#include "sim/engine/sense_data.h"
#include "sim/feeder/feeder_state.h"
#include "sim/image/image_engine_state.h"

namespace sim {

struct SenseState {
    // The sense of the last CHECK CONDITION, until a REQUEST SENSE reads it.
    std::optional<SenseData> pending;
    // A lasting condition of the unit (not ready, ...) that TEST UNIT READY
    // and REQUEST SENSE report while no sense is pending.
    std::optional<SenseData> unitCondition;
};

// RESERVE and RELEASE UNIT, the classic reset unit and the firmware reset.
struct UnitState {
    std::set<std::uint8_t> reserved;   // units reserved and not released
    std::uint32_t resets = 0;          // classic reset-unit commands taken
    std::uint32_t firmwareResets = 0;  // second-generation firmware resets taken
};

// The NVRAM block in its wire form (multi-byte fields big-endian). Until a
// SEND writes it, the engine holds the profile's values (NVRAMImage); the
// power-timer SENDs write their fields into it as well.
inline constexpr std::size_t kNVRAMBlockSize = 167;
struct NVRAMState {
    std::optional<std::array<std::uint8_t, kNVRAMBlockSize>> written;
};

// A second-generation calibration: started by its SEND, then polled. Each
// poll takes the next step of the script (the progress byte it reports, or a
// failure); an empty script reports "finished" (0). A start with an empty
// script fills it from the profile (that many polls report 1 first).
struct CalibrationPoll {
    std::uint8_t progress = 1;         // byte 4 of the reply; 0 = finished
    std::optional<SenseData> failure;  // the poll ends in CHECK CONDITION
};
struct CalibrationState {
    bool running = false;
    std::uint32_t starts = 0;
    std::uint32_t polls = 0;
    std::deque<CalibrationPoll> script;
    std::optional<SenseData> startFailure;  // the next start is refused with it
};

// The firmware image the flash SENDs have delivered, in order.
struct FlashState {
    std::vector<std::uint8_t> image;
    std::uint32_t sends = 0;
    // The payload of each accepted send, in order.
    std::vector<std::vector<std::uint8_t>> payloads;
    // The send with this number (1 the first) is refused with failure and
    // delivers nothing.
    std::uint32_t failAtSend = 0;
    std::optional<SenseData> failure;
    std::uint32_t refused = 0;
};

// The buttons (what the next status READ reports) and the indicator.
struct PanelState {
    std::uint8_t buttonStatus = 0;
    std::array<std::uint8_t, 5> buttonIndex{};
    std::uint8_t functionNumber = 0;
    std::optional<std::array<std::uint8_t, 8>> ledValue;  // the classic SEND's eight bytes
    std::optional<std::uint8_t> ledNumber;                // the second generation's number
    std::optional<std::uint16_t> trayHeight;              // set by a SEND; else the profile's
};

// The LCD: the frames of the last display SEND and the string entries (each
// 2 bytes of identifier and 258 of text on the wire).
inline constexpr std::size_t kLCDStringTextLength = 258;
struct LCDStringEntry {
    std::uint16_t id = 0;
    std::uint16_t line = 0;
    std::array<std::uint8_t, kLCDStringTextLength> text{};
};
struct LCDState {
    std::uint16_t firstFrame = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint32_t displaySends = 0;
    std::optional<std::vector<LCDStringEntry>> strings;  // until a SEND: the profile's
};

// The post-imprinter: what the SENDs set, and the ink left.
struct ImprinterState {
    bool enabled = false;
    bool printing = false;
    std::uint32_t cleanings = 0;
    std::optional<std::vector<std::uint8_t>> parameter;          // the last parameter payload
    std::optional<std::vector<std::uint8_t>> pageSetting;        // the last page-setting payload
    std::map<std::uint16_t, std::vector<std::uint8_t>> jobData;  // fonts, print-out data, date and time
    std::optional<std::array<std::uint8_t, 2>> ink;              // until set: the profile's
};

struct EngineState {
    SenseState sense;
    UnitState unit;
    NVRAMState nvram;
    CalibrationState calibration;
    FlashState flash;
    PanelState panel;
    LCDState lcd;
    ImprinterState imprinter;
    // The scan's set-up: window, tables, lamp, media (scan_setup_state.h).
    ScanSetupState scanSetup;
    FeederState feeder;
    ImageEngineState image;
};

}  // namespace sim
