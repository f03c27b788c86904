#pragma once

// A HAL scanner object over the real J82LD (copied into the driver folder)
// and a served simulated J82, with the real raster-buffer components
// registered and the device-online event held as the service holds it: the
// fixture of the suites that read through the real driver. `Base` is the
// GoogleTest fixture class (testing::Test or a TestWithParam).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hal/api/hal_control_codes.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/files/windows_path.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/scoped_time_scale.h"

namespace j82test {

// An owner that is told nothing it must act on.
class NoParent : public IHALScannerParent {
public:
    void ReleaseScanner() override {}
    void CheckClients() override {}
    void RegisterScanner(IPYRHALScannerBase*, DWORD) override {}
    void UnregisterScanner(IPYRHALScannerBase*) override {}
};

template <class Base>
class RealDriverFixture : public Base {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.Registered(), S_OK);
        ASSERT_EQ(m_device.Status(), 0u);
        m_online = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
        ASSERT_NE(m_online, nullptr);
        std::u16string folder;
        ASSERT_TRUE(GetCommonFilesFolder(folder));
        const std::filesystem::path target = platform::HostPathOf(folder + u"J82LD.so");
        std::filesystem::create_directories(target.parent_path());
        // Each scanner object loads the driver and unloads it at its end: the
        // leak check at the process's end sees what an unload left behind.
        std::filesystem::copy_file(ProgramFolder() + "/J82LD.so", target);
        m_scanner = std::make_unique<CPYRHALScanner>(&m_parent, m_device.InterfacePath(), u"J82LD.dll", u"", false);
        ASSERT_TRUE(m_scanner->HasDriver());
    }
    void TearDown() override
    {
        if (m_scanner) Control(PYRHAL_CC_CLOSE);
        m_scanner.reset();
        ReleaseBuffers();
        if (m_online != nullptr) CloseHandle(m_online);
    }
    // The suite's own buffers, released once the scanner object is gone.
    virtual void ReleaseBuffers() {}

    HRESULT Control(LONG code, const std::u16string& in = u"", BSTR* out = nullptr, VARIANT* bufIn = nullptr)
    {
        BSTR input = SysAllocString(in.c_str());
        BSTR ownOut = nullptr;
        VARIANT ownIn{};
        VARIANT bufOut{};
        const HRESULT hr = m_scanner->raw_Control(code, input, out != nullptr ? out : &ownOut,
                                                  bufIn != nullptr ? bufIn : &ownIn, &bufOut);
        SysFreeString(input);
        SysFreeString(ownOut);
        VariantClear(&bufOut);
        return hr;
    }

    // What a client does first: its process id, the open and the supported
    // settings, which come back ("" when none came).
    std::u16string OpenAsClient()
    {
        VARIANT pid{};
        pid.vt = VT_UI4;
        pid.ulVal = GetCurrentProcessId();
        EXPECT_EQ(Control(PYRHAL_CC_SET_PROCESS_ID, u"", nullptr, &pid), S_OK);
        EXPECT_EQ(Control(PYRHAL_CC_OPEN), S_OK);
        BSTR supported = nullptr;
        EXPECT_EQ(Control(PYRHAL_CC_GET_SUPPORTED, u"", &supported), S_OK);
        std::u16string settings = supported != nullptr ? supported : u"";
        SysFreeString(supported);
        return settings;
    }

    ScopedTimeScale m_scale{0.5};
    RasterBuffersServer m_server;
    sim::InstalledDevice m_device;
    HANDLE m_online = nullptr;
    NoParent m_parent;
    std::unique_ptr<CPYRHALScanner> m_scanner;
};

}  // namespace j82test
