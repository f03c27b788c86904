#pragma once

// The benchmark's local server: one HAL-shaped class whose Control answers
// at once.
#include "platform/com/com.h"

// {5E2A9C31-7D14-4B8E-A6F0-2C9B1D3E4F61}
inline constexpr CLSID CLSID_ComBenchHal = {
    0x5E2A9C31, 0x7D14, 0x4B8E, {0xA6, 0xF0, 0x2C, 0x9B, 0x1D, 0x3E, 0x4F, 0x61}};

// Registers the class, serves it until its last object goes; the exit code.
int ServeBenchClass();
