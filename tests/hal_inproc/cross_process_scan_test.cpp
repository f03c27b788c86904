// A real scan through the in-process HAL across processes: a client process
// (j82-inproc-scan-client) creates PYRHALJ82InProc through COM, configures
// it, opens, locks and pulls one page per Produce into raster blocks of its
// own; J82HQ, registered by its "RegServer" switch and started by COM,
// drives the real driver over a simulated J82 that this process serves.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "hal/api/instance_selection.h"
#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/program_folder.h"
#include "tests/common/root_processes.h"
#include "tests/hal_inproc/inproc_fixture.h"

namespace j82test {
namespace {

constexpr const char* kInstalledName = "J82HQ_0001_0.exe";

class CrossProcessScan : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_buffers.Registered(), S_OK);
        ASSERT_EQ(m_library.Registered(), S_OK);
        ASSERT_EQ(m_device.Status(), 0u);
        m_online = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
        ASSERT_NE(m_online, nullptr);

        // The driver and the service instance of device key 0001 in the
        // driver folder; the device key names the simulated scanner.
        const std::u16string folder = DriverFolderPath();
        InstallModule("J82LD.so", folder, "J82LD.so");
        const std::u16string program = InstallHalProgram(folder, platform::Widen(kInstalledName));
        WriteMachineStrings(HalDeviceKeyPath(u"0001"), {{u"SymbolicName", m_device.InterfacePath()}});
        ASSERT_EQ(RunHalProgram(program, u"-RegServer"), 0u);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); }, 20000));
        if (m_online != nullptr) CloseHandle(m_online);
    }

    RasterBuffersServer m_buffers;
    InProcLibrary m_library;
    sim::InstalledDevice m_device;
    HANDLE m_online = nullptr;
};

TEST_F(CrossProcessScan, PagesLandInTheClientsBlocksWithTheirMetadata)
{
    sim::FeederControl feeder(m_device.Engine());
    feeder.Empty();
    feeder.LoadTestSheets(2);
    const std::filesystem::path out = std::filesystem::path(std::getenv("J82_SYSROOT")) / "client-output";
    std::filesystem::create_directories(out);
    const DWORD exitCode =
        RunCommandLine(platform::Widen(ProgramFolder() + "/j82-inproc-scan-client " + out.string()), 120000);
    const std::string report = ReadTextFile((out / "report.txt").string());
    ASSERT_EQ(exitCode, 0u) << report;

    // Two pages, the first ending its page and the second the batch; each
    // page's metadata in the payload's descriptor; the background with the
    // batch's first read, half to each side.
    std::istringstream lines(report);
    std::string line;
    std::vector<std::string> pages;
    while (std::getline(lines, line)) pages.push_back(line);
    ASSERT_EQ(pages.size(), 4u) << report;
    for (int page = 1; page <= 2; ++page) {
        std::istringstream fields(pages[static_cast<size_t>(page - 1)]);
        std::string word, produce;
        int number = 0, boundary = 0, blocks = 0, metaPage = 0, compression = -1, bits = 0, yres = 0, front = 0,
            back = 0;
        fields >> word >> number >> word >> produce >> word >> boundary >> word >> blocks >> word >> metaPage >> word >>
            compression >> word >> bits >> word >> yres >> word >> front >> word >> back;
        EXPECT_EQ(produce, "0x00000000") << pages[static_cast<size_t>(page - 1)];
        EXPECT_EQ(boundary, page == 1 ? 3 : 6);
        EXPECT_GE(blocks, 2);
        EXPECT_EQ(metaPage, page);
        EXPECT_EQ(compression, 1);  // JPEG
        EXPECT_EQ(bits, 24);
        EXPECT_EQ(yres, 200);
        EXPECT_GT(front, 0);
        EXPECT_EQ(front, back);
    }
    EXPECT_EQ(pages[2], "aborts asked 2");
    // The service read into the client's raster buffer; by its name a
    // process of the client's account opens it, one of another account is
    // refused.
    EXPECT_EQ(pages[3], "by name: same account 0 other account 0");

    // Two sheets, both sides: four images, each a JPEG that decodes.
    int images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        if (entry.path().extension() != ".jpg") continue;
        ++images;
        std::ifstream file(entry.path(), std::ios::binary);
        const Bytes stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const DecodeResult decoded = DecodeWithLibjpeg(stream);
        EXPECT_TRUE(decoded.ok) << entry.path().filename() << ": " << decoded.error;
        EXPECT_EQ(decoded.components, 3) << entry.path().filename();
    }
    EXPECT_EQ(images, 4);
}

}  // namespace
}  // namespace j82test
