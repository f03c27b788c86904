#pragma once

// The real raster-buffer library (RasterBuffers.so, built beside the tests)
// registered in the test's system root by its own DllRegisterServer, and
// COM initialised (multithreaded) for the life of the object. A suite that
// uses it depends on the RasterBuffers target.
#include <string>

#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace j82test {

class RasterBuffersServer {
public:
    RasterBuffersServer();
    ~RasterBuffersServer();
    RasterBuffersServer(const RasterBuffersServer&) = delete;
    RasterBuffersServer& operator=(const RasterBuffersServer&) = delete;

    // S_OK when the library loaded and registered itself.
    HRESULT Registered() const { return m_registered; }
    // Calls one of the library's exports without arguments.
    HRESULT CallExport(const char* name) const;

private:
    HRESULT m_com;
    HMODULE m_module = nullptr;
    HRESULT m_registered = E_FAIL;
};

// Where the library is built, as a host path.
std::string RasterBuffersFile();

// A new component through COM (null when it cannot be made).
template <class Interface>
CComPtr<Interface> Make(REFCLSID clsid)
{
    CComPtr<Interface> made;
    made.CoCreateInstance(clsid, nullptr, CLSCTX_ALL);
    return made;
}

// A buffer's name as UTF-8 (empty when it has none).
std::string NameOf(IVBuffer* buffer);

}  // namespace j82test
