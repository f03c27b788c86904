#pragma once

// WindowDataNew: the 96-byte window block of the second-generation SET
// WINDOW (opcode 0xE4, BuildSetWindowNewBlock in engine_command_block.h),
// built from the scan-window record. It is wire data: every multi-byte
// field is written big-endian, byte by byte.
//
// What the sender (SetWindowNew) does around it, in this order:
//   1. ClearConflictingDropOut(block.Desc): when the caller's ADF byte has
//      both 0x10 and 0x20, both are cleared in the caller's block (the
//      caller sees its block changed; this is the engine's rule, kept);
//   2. BuildWindowDataNew(block.Desc, flags) and send its 96 bytes;
//   3. m_bBackgroundCheck := (WindowSourceCode(block.Desc) == 0), that is,
//      true when ADF bit 7 is clear.
// BuildWindowDataNew reads the ADF byte as step 1 leaves it, whether or not
// the caller's block was cleaned first.
#include <array>
#include <cstdint>

#include "driver/device/window_descriptor.h"

struct WindowDataNew {
    std::array<std::uint8_t, 96> bytes{};

    bool operator==(const WindowDataNew&) const = default;
};
static_assert(sizeof(WindowDataNew) == 96);

// The command layer's ability flags that the block reads (set by the
// second-generation INQUIRY, engine_identity_reply.h).
struct WindowDataNewFlags {
    bool abilityFlag1 = false;  // m_bAbilityFlag1
    bool abilityFlag7 = false;  // m_bAbilityFlag7
};

// The ADF byte with the drop-out bits 0x10 and 0x20 both cleared when both
// are set; otherwise unchanged.
std::uint8_t CleanedDropOut(std::uint8_t adf);

// Applies CleanedDropOut to the window's ADF byte in place.
void ClearConflictingDropOut(WindowDescriptor& window);

// The source code G of bytes 43-44: 0 when ADF bit 7 is clear; otherwise 4
// for a duplex window, else 5 for a back-side window, else 1.
std::uint16_t WindowSourceCode(const WindowDescriptor& window);

WindowDataNew BuildWindowDataNew(const WindowDescriptor& window, const WindowDataNewFlags& flags);
