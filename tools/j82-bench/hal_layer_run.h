#pragma once

// Batches read through one HAL layer: the client opens the scanner, sets
// the case's options on an A4 frame, and for each batch locks, reads page
// after page into a raster-block set of its own (the HAL fills the blocks,
// the client walks them) and unlocks. Also the round trip of a status
// request through the layer.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"
#include "tools/j82-bench/driver_run.h"
#include "tools/j82-bench/hal_clients.h"
#include "tools/j82-bench/simulator_process.h"
#include "tools/j82-scan/scan_options.h"

namespace j82bench {

// The client's blocks: the driver's grey chunk (each side's chunk of a
// duplex page takes a block of its own), enough of them for the largest
// page (raw grey duplex: 17.4 MB in 136 chunks).
constexpr LONG kHalBlockSize = 0x80000;
constexpr LONG kHalBlockCount = 192;

class HalLayerRun {
public:
    HalLayerRun(SimulatorProcess& device, std::unique_ptr<HalClient> client)
        : m_device(device), m_client(std::move(client))
    {
    }
    ~HalLayerRun();
    HalLayerRun(const HalLayerRun&) = delete;
    HalLayerRun& operator=(const HalLayerRun&) = delete;

    bool Open(const j82scan::ScanOptions& options, std::string& error);
    // As DriverRun::ReadBatch; the chunks captured are the blocks' fills.
    bool ReadBatch(std::size_t sheets, bool capture, Batch& batch, std::string& error);
    // Microseconds of each of `count` status requests.
    bool StatusRoundTrips(int count, std::vector<double>& micros, std::string& error);

private:
    SimulatorProcess& m_device;
    std::unique_ptr<HalClient> m_client;
    bool m_opened = false;
    CComPtr<IRasterBlocks> m_set;
    CComPtr<IVBuffer> m_raster;
    CComPtr<IVBuffer> m_meta;
    CComBSTR m_rasterName;
    CComBSTR m_metaName;
};

}  // namespace j82bench
