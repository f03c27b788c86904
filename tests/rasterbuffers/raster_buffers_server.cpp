/*
 * Loads and registers the raster-buffer library for as long as a RasterBuffersServer lives, and
 * runs the helper program as a separate process. The constructor enters COM before it loads the
 * library, and the destructor goes back in reverse; it leaves the registration in place, so a test
 * that wants it gone calls DllUnregisterServer through CallExport.
 */
#include "tests/rasterbuffers/raster_buffers_server.h"

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/files/modules.h"
#include "platform/sync/sync.h"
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
    if (m_module != nullptr) FreeLibrary(m_module);
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must have none.
    if (SUCCEEDED(m_com)) CoUninitialize();
}

HRESULT RasterBuffersServer::CallExport(const char* name) const
{
    if (m_module == nullptr) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, name));
    return entry != nullptr ? entry() : E_NOTIMPL;
}

DWORD RunHelper(const std::string& arguments)
{
    // Kept in a modifiable string because CreateProcessW may write into its command line.
    std::u16string line = u"j82-rasterbuffers-helper " + platform::Widen(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return STILL_ACTIVE;
    // 60 real seconds whatever the test's clock.
    const auto ms = static_cast<DWORD>(60000 / platform::TimeScale());
    DWORD code = STILL_ACTIVE;
    // After a timeout the exit code is not fetched, so the caller sees STILL_ACTIVE and not the 1
    // given to TerminateProcess.
    if (WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    else TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

std::string NameOf(IVBuffer* buffer)
{
    CComBSTR name;
    if (buffer == nullptr || FAILED(buffer->GetName(&name)) || name.m_str == nullptr) return {};
    return platform::Narrow(name.m_str);
}

}  // namespace j82test
