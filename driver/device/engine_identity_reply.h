#pragma once

// The identity replies of both INQUIRY generations, turned into the
// EngineInquiryData block. Every function reads only the bytes it is given:
// the span is what the device really sent, and a field whose bytes the reply
// does not hold is left as the block had it.
//
// Classic INQUIRY: ask for kInquiryHeaderLength bytes, apply them; when the
// block's byte 0 is then 6, ask for ClassicInquiryFullLength(AdditionalLength)
// bytes and apply those.
//
// Second-generation INQUIRY, two commands:
//   1. ask for kInquiryHeaderLength bytes; PlanInquiryNewBody(what was read)
//      says whether and how the body is read;
//   2. read the body into a zeroed buffer of plan.bufferSize bytes, asking
//      for plan.allocationLength bytes (the low byte of the announced length,
//      as the engine's command set has it), and hand what was received to
//      ConvertInquiryNewReply.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "driver/device/engine_inquiry_data.h"

inline constexpr std::uint8_t kInquiryHeaderLength = 5;
inline constexpr std::uint8_t kInquiryProductQualifierScanner = 6;

// The allocation length of the classic INQUIRY's second command: n + 5 when
// n (AdditionalLength) is below 155, else 159.
std::uint8_t ClassicInquiryFullLength(std::uint8_t additionalLength);

// Copies a classic reply into the block and turns its 16-bit fields into
// host order. Bytes beyond the reply keep what the block held, and so does a
// 16-bit field that the reply holds only in part.
void ApplyClassicInquiryReply(EngineInquiryData& block, std::span<const std::uint8_t> reply);

enum class InquiryNewStep {
    Done,        // the announced length is 5 or less: the first command's result stands, block untouched
    ReadBody,    // send the second command as planned
    Unreadable,  // the low byte of the announced length is 0 (a multiple of 256): nothing can be asked for
};

struct InquiryNewPlan {
    InquiryNewStep step = InquiryNewStep::Done;
    std::uint16_t announcedLength = 0;  // BE16 at reply bytes 3-4
    std::size_t bufferSize = 0;         // max(announced length, 128), zeroed by the caller
    std::uint8_t allocationLength = 0;  // the low byte of the announced length; also the data length
};

// The plan for the body read from the bytes the first command received
// (bytes it did not receive count as 0).
InquiryNewPlan PlanInquiryNewBody(std::span<const std::uint8_t> header);

// What a second-generation reply says about the engine besides the identity
// block. The command layer ORs the flags into its own (they are set, never
// cleared, by an INQUIRY) and takes the background reference when present.
struct InquiryNewCapabilities {
    bool trayHeightSupported = false;                                // reply byte 120 bit 3
    bool ultrasonicControlSupported = false;                         // byte 97 bit 0
    bool abilityFlag1 = false;                                       // byte 97 bit 1
    bool hasImprinter = false;                                       // byte 97 bit 2
    bool abilityFlag7 = false;                                       // byte 121 bit 7
    std::optional<std::array<std::uint8_t, 9>> backgroundReference;  // bytes 103-111, when all were received
};

// Converts a second-generation reply (the bytes received, R = reply.size())
// into the block by the mapping of the command set: fields are assigned,
// ability bits OR-ed into what the block holds. Each field is taken only
// when the reply holds every byte it is computed from; the strings, the
// halftone list and the error-diffusion count only from an offset inside the
// reply (0 < offset < R), and no more bytes than the reply holds there.
// An empty reply changes nothing.
InquiryNewCapabilities ConvertInquiryNewReply(std::span<const std::uint8_t> reply, EngineInquiryData& block);
