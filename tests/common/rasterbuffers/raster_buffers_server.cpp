/*
 * Holds the library loaded and COM initialised between constructor and destructor. Registration
 * runs once, straight after the load, and its result is kept for Registered().
 */
#include "tests/common/rasterbuffers/raster_buffers_server.h"

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/files/modules.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

std::string RasterBuffersFile() { return ProgramFolder() + "/RasterBuffers.so"; }

RasterBuffersServer::RasterBuffersServer() : m_com(CoInitializeEx(nullptr, COINIT_MULTITHREADED))
{
    m_module = LoadLibraryW(platform::Widen(RasterBuffersFile()).c_str());
    if (m_module != nullptr) m_registered = CallExport("DllRegisterServer");
}

RasterBuffersServer::~RasterBuffersServer()
{
    // Unloads before leaving COM, the reverse of the constructor's order.
    if (m_module != nullptr) FreeLibrary(m_module);
    // S_FALSE, for COM already initialised on this thread, is a success too and needs its own
    // CoUninitialize.
    if (SUCCEEDED(m_com)) CoUninitialize();
}

HRESULT RasterBuffersServer::CallExport(const char* name) const
{
    if (m_module == nullptr) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, name));
    // E_NOTIMPL means a missing export, E_FAIL a library that did not load.
    return entry != nullptr ? entry() : E_NOTIMPL;
}

std::string NameOf(IVBuffer* buffer)
{
    CComBSTR name;
    if (buffer == nullptr || FAILED(buffer->GetName(&name)) || name.m_str == nullptr) return {};
    return platform::Narrow(name.m_str);
}

}  // namespace j82test
