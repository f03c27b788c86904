// The library's unload closes every driver object still open: a client
// that unloads the driver without closing leaves no lock, no session and no
// button thread behind, and the scanner opens and locks at once for the
// next one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/session/device_object_names.h"
#include "platform/base/win_errors.h"
#include "platform/sync/sync.h"
#include "sim/engine/faults.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/common/session/session_fixture.h"

namespace {

using ControlFn = int (*)(void*, DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*, BSTR*);

std::filesystem::path LibraryPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "J82LD.so";
}

// The driver library loaded on its own, with its own list of driver objects.
class LoadedDriver {
public:
    LoadedDriver() : m_lib(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_lib != nullptr) m_control = reinterpret_cast<ControlFn>(dlsym(m_lib, "Control"));
    }
    ~LoadedDriver() { Unload(); }
    bool Loaded() const { return m_control != nullptr; }

    // Opens the scanner: its handle, or null.
    void* Open(const std::u16string& path)
    {
        BYTE bytes[8] = {};
        size_t size = sizeof bytes;
        BSTR error = nullptr;
        const int ok = m_control(nullptr, PYRLLD_CC_OPEN, path.c_str(), nullptr, nullptr, 0, bytes, &size, &error);
        SysFreeString(error);
        if (ok == 0) return nullptr;
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
    }
    bool Lock(void* handle)
    {
        const DWORD timeout = 1000;
        BSTR error = nullptr;
        const int ok = m_control(handle, PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, &timeout, sizeof timeout, nullptr,
                                 nullptr, &error);
        SysFreeString(error);
        return ok != 0;
    }
    bool Close(void* handle)
    {
        BSTR error = nullptr;
        const int ok = m_control(handle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
        SysFreeString(error);
        return ok != 0;
    }
    // Unloads the library; true when it is really gone from the process.
    bool Unload()
    {
        if (m_lib == nullptr) return true;
        dlclose(m_lib);
        m_lib = nullptr;
        m_control = nullptr;
        void* still = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (still == nullptr) return true;
        dlclose(still);
        return false;
    }

    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

private:
    void* m_lib;
    ControlFn m_control = nullptr;
};

class LibraryUnload : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        online = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(device.InterfacePath())->c_str());
        ASSERT_NE(online, nullptr);
    }
    void TearDown() override
    {
        if (online != nullptr) CloseHandle(online);
    }
    std::u16string SemaphoreName() const { return DeviceSemaphoreName(u"Global\\J82LLD_", device.InterfacePath()); }

    j82test::ScopedTimeScale scale{0.1};
    sim::InstalledDevice device{"scanner0"};
    HANDLE online = nullptr;
};

TEST_F(LibraryUnload, ClosesEveryObjectStillOpen)
{
    {
        LoadedDriver first;
        ASSERT_TRUE(first.Loaded()) << dlerror();
        // Two objects of the scanner, the first one locked; a third opened
        // and closed again is no longer listed.
        void* locked = first.Open(device.InterfacePath());
        void* open = first.Open(device.InterfacePath());
        void* closed = first.Open(device.InterfacePath());
        ASSERT_NE(locked, nullptr);
        ASSERT_NE(open, nullptr);
        ASSERT_NE(closed, nullptr);
        ASSERT_TRUE(first.Close(closed));
        ASSERT_TRUE(first.Lock(locked));
        EXPECT_FALSE(sessiontest::SemaphoreIsFree(SemaphoreName()));

        ASSERT_TRUE(first.Unload());
    }
    // The lock went with the object's close: another copy of the library
    // locks the scanner at once.
    EXPECT_TRUE(sessiontest::SemaphoreIsFree(SemaphoreName()));
    LoadedDriver second;
    ASSERT_TRUE(second.Loaded()) << dlerror();
    void* handle = second.Open(device.InterfacePath());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(second.Lock(handle));
    EXPECT_TRUE(second.Close(handle));
}

TEST_F(LibraryUnload, AFirstOpenThatFailsAtTheScannerLeavesNothingAllocated)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check needs the address sanitizer";
#else
    // Every command fails: the open gets as far as the first command and
    // gives up.
    sim::PhaseFault fault;
    fault.phase = sim::Phase::Command;
    fault.kind = sim::FaultKind::Error;
    fault.error = ERROR_GEN_FAILURE;
    fault.times = 1000;
    device.Engine().InjectFault(fault);
    {
        LoadedDriver driver;
        ASSERT_TRUE(driver.Loaded()) << dlerror();
        EXPECT_EQ(driver.Open(device.InterfacePath()), nullptr);
        ASSERT_TRUE(driver.Unload());
    }
    device.Engine().ClearFaults();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the unloaded library left memory behind";
#endif
}

}  // namespace
