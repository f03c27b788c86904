#pragma once

// Batches read through the driver library's Read export from a simulated J82
// served in this process: the scanner opened, set to the case's options on an
// A4 frame, locked for each batch, and read with the example client's buffer
// until the batch is over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/j82-bench/chunk_sample.h"
#include "tools/j82-bench/simulator_process.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/online_event.h"
#include "tools/j82-scan/scan_options.h"

namespace j82bench {

// The example client's Read buffer.
constexpr std::size_t kReadBufferSize = 0x80000;

// A4 in thousandths of an inch: 210 mm x 297 mm.
constexpr int kA4WidthMils = 8268;
constexpr int kA4LengthMils = 11693;

struct Batch {
    double seconds = 0;       // from the first Read call to the end of the batch
    std::uint64_t bytes = 0;  // image bytes Read delivered
    unsigned pages = 0;       // pages ended
    std::size_t readCalls = 0;
    // Filled only when captured: every chunk's size, the first page's bytes.
    ChunkSample captured;
    // The metadata document of the chunk that ended the first page.
    std::u16string firstPageEnd;
};

class DriverRun {
public:
    explicit DriverRun(SimulatorProcess& device) : m_device(device) {}
    ~DriverRun();
    DriverRun(const DriverRun&) = delete;
    DriverRun& operator=(const DriverRun&) = delete;

    // Loads the driver, opens the scanner and sets the options on an A4
    // frame; false with the reason.
    bool Open(const j82scan::ScanOptions& options, std::string& error);
    // Loads `sheets` test sheets, locks the scanner, reads the batch and
    // unlocks; false with the reason when a step fails or a page is missing.
    bool ReadBatch(std::size_t sheets, bool capture, Batch& batch, std::string& error);

private:
    SimulatorProcess& m_device;
    j82scan::DriverLibrary m_driver;
    j82scan::HeldOnlineEvent m_online;
    void* m_handle = nullptr;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(kReadBufferSize);
};

// The supported-settings document with every frame set to A4 at the top left.
bool SetA4Frame(std::u16string& document, std::string& error);

}  // namespace j82bench
