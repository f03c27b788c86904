#pragma once

// What both HAL fuzz targets set up once: a system root of their own, the
// fake driver installed under the name the HAL loads, and an owner for the
// scanner objects; and the writing of seed inputs.
#include <cstdint>
#include <string>
#include <vector>

#include "hal/service/hal_scanner_parent.h"

namespace hal_fuzz {

inline constexpr const char16_t* kSymbolicName =
    u"\\\\?\\usb#vid_1234&pid_5678#0001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// Aborts, so that libFuzzer keeps the input, when the condition fails.
void Require(bool condition);

// The system root (a fresh folder unless J82_SYSROOT is set) and the fake
// driver in its driver folder, loaded once for the run (so that
// fake_lld::LoadedCount() is 1 between scanner objects).
void PrepareRootWithFakeDriver();

// An owner that only counts.
class CountingParent : public IHALScannerParent {
public:
    void ReleaseScanner() override {}
    void CheckClients() override {}
    void RegisterScanner(IPYRHALScannerBase*, DWORD) override { ++registered; }
    void UnregisterScanner(IPYRHALScannerBase*) override { ++unregistered; }
    int registered = 0;
    int unregistered = 0;
};

// With J82_FUZZ_WRITE_SEEDS set: that folder; else empty.
std::string SeedFolder();
void WriteSeed(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace hal_fuzz
