#pragma once

// A firmware image's identification: two 32-bit identifiers (bytes 0-7),
// then the text "master firmware" or "slave firmware". These and the
// trailer's byte sum are the only checks the scanner's own image format
// offers.
#include <span>

#include "platform/windows.h"

enum class FirmwareImageCheck { Good, DifferentIds, BadMaster, BadSlave };

// An empty slave means the master alone.
FirmwareImageCheck CheckFirmwareImageBytes(std::span<const BYTE> master, std::span<const BYTE> slave);
