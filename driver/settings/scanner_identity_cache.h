#pragma once

// The process's cache of the open scanner's identity and NVRAM blocks.
//
// Every settings object keeps its own copy of the two blocks, taken by its
// Init; a second driver object's Init never changes what another settings
// object reads. The cache is only what a driver object's open in shared mode
// reads when another process holds the scanner: the blocks of the last
// successful Init in this process, with the flag that says there is one.
// It belongs to the process and survives every close.
//
// Driver objects of several threads may reach it at once (each under its own
// busy mark), so it is guarded; the blocks and the flag change together.
#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_nvram_data.h"

// Stores both blocks and sets the identity-cached flag.
void CacheScannerIdentity(const EngineInquiryData& inquiry, const EngineNVRAMData& nvram);

// The identity-cached flag.
bool IsScannerIdentityCached();

// Copies of the cached blocks; false (outputs unchanged) while nothing is
// cached.
bool GetCachedScannerIdentity(EngineInquiryData& inquiry, EngineNVRAMData& nvram);

// Empties the cache, as in a process that never opened a scanner (for tests).
void ForgetScannerIdentity();
