#pragma once

// The in-process HAL in a test's system root: the real raster-buffer
// library and J82IP.so registered by their own DllRegisterServer, the
// service's ten classes served by the recording HAL in this process, and
// short ways to send requests.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "hal/api/capture_pipeline.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/api/j82_inproc_ids.h"
#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/fakes/capture_pipeline/recording_hal.h"

namespace j82test {

// The service classes PYRHALJ82_0 ... PYRHALJ82_9 as texts, and parsed.
extern const std::array<const char16_t*, 10> kServiceClassTexts;
CLSID ServiceClass(int instance);
// The open request of the property pages, with its white space.
std::u16string OpenRequest(int instance);

// Control with a local output text and empty VARIANTs; the output text
// lands in *out when given.
HRESULT HalControl(IPYRHAL* hal, LONG word, const char16_t* xmlIn = nullptr, std::u16string* out = nullptr,
                   VARIANT* in = nullptr);

// J82IP.so, built beside the tests, as a host path.
std::string InProcLibraryFile();

// The library loaded and registered (in the build folder unless given
// another Windows path to copy it to first).
class InProcLibrary {
public:
    explicit InProcLibrary(const std::u16string& windowsFolder = u"", bool registered = true);
    ~InProcLibrary();
    InProcLibrary(const InProcLibrary&) = delete;
    InProcLibrary& operator=(const InProcLibrary&) = delete;

    HMODULE Module() const { return m_module; }
    HRESULT Registered() const { return m_registered; }
    HRESULT Call(const char* name) const;
    HRESULT Install(BOOL install, const char16_t* commandLine) const;

private:
    HMODULE m_module = nullptr;
    HRESULT m_registered = E_FAIL;
};

class InProcTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the class, as its interface.
    template <class Interface>
    CComPtr<Interface> Create()
    {
        CComPtr<Interface> made;
        EXPECT_EQ(made.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        return made;
    }
    static HRESULT Control(IPYRHAL* hal, LONG word, const char16_t* xmlIn = nullptr, std::u16string* out = nullptr,
                           VARIANT* in = nullptr)
    {
        return HalControl(hal, word, xmlIn, out, in);
    }
    static HRESULT Open(IPYRHAL* hal, int instance = 0);
    static HRESULT Lock(IPYRHAL* hal);
    static HRESULT Read(IPYRHAL* hal, LONG level);

    capture_pipeline::RecordingHalLog& Hal() { return m_hal->Log(); }
    // The service's lines (creations and calls).
    std::vector<std::string> HalCalls() { return Hal().Calls(); }

    RasterBuffersServer m_buffers;
    std::unique_ptr<InProcLibrary> m_library;
    std::unique_ptr<capture_pipeline::RecordingHalClasses> m_hal;
};

// "Control(0x00000023, null, in=<this process>)".
std::string ProcessIdLine();
// "Control(0x0000000E, "<the open request>")".
std::string OpenLine(int instance = 0);

}  // namespace j82test
