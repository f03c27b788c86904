#pragma once

// The three HAL layers a client can scan through, behind one face: the HAL
// scanner object of J82HQ called in this process, J82HQ through COM in its
// own process, and J82IP in this process forwarding to J82HQ, whose pages
// come through the capture pipeline's Produce.
#include <memory>
#include <string>

#include "hal/api/capture_pipeline.h"
#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_blocks_interfaces.h"

namespace j82bench {

class HalClient {
public:
    virtual ~HalClient() = default;
    // Connects to the scanner (with this process's id where the layer needs
    // it told); false with the reason.
    virtual bool Open(std::string& error) = 0;
    virtual HRESULT Control(LONG code, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT* out) = 0;
    // The new current settings (J82IP takes them as the pipeline's
    // configuration).
    virtual HRESULT SetSettings(const std::u16string& settings);
    virtual HRESULT Lock(LONG processId, LONG* status, DWORD timeoutMs) = 0;
    virtual HRESULT Unlock(LONG* status) = 0;
    // One page into the set's blocks, its metadata into the named buffer.
    virtual HRESULT ReadPage(IRasterBlocks* set, BSTR rasterName, BSTR metaName) = 0;
    virtual void Close();
};

// "0x%08X" of a result.
std::string HresultText(HRESULT hr);

// The HAL scanner object over J82LD, in this process (the driver from the
// driver folder, the scanner by its interface path).
std::unique_ptr<HalClient> MakeScannerObjectClient(const std::u16string& interfacePath);
// J82HQ's instance 0, started by COM as a local server.
std::unique_ptr<HalClient> MakeServiceClient();
// J82IP, opened on J82HQ's instance 0.
std::unique_ptr<HalClient> MakeInProcClient();

}  // namespace j82bench
