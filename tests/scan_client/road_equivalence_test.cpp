// The user's two roads give the same scan: the real j82-scan scans the same
// generated sheets once with the driver library loaded by itself and once
// through the in-process HAL (J82IP) and the HAL service (J82HQ, a COM local
// server started by COM, installed by the real j82-hal-install), for every
// source, mode and format and every resolution the driver's supported
// document offers for the mode. Both must succeed and write the same files,
// byte for byte. One test a source, mode and format, so that the
// combinations run side by side as processes of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "platform/base/system_root.h"
#include "sim/installed_device.h"
#include "support/xml/msxml6_store_stl.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/scan_client/client_program.h"
#include "tools/j82-scan/driver_library.h"

namespace scanclienttest::roads {
namespace {

constexpr std::uint16_t kSheets = 2;
// Sheets long enough for a side at the highest resolution to fill more than
// one of the client's raster blocks (512 KiB), short enough to keep the run
// within the CI's time: JPEG takes about 220 bytes a line at 600 dpi, a raw
// grey line 5184.
constexpr std::uint32_t kJpegSheetMils = 4500;
constexpr std::uint32_t kRawSheetMils = 1000;

using Combination = std::tuple<std::string, std::string, std::string>;  // source, mode, format

const char16_t* StreamType(const std::string& mode)
{
    if (mode == "color") return u"Color";
    if (mode == "gray") return u"Gray";
    return u"Mono";
}

// The resolutions the driver's own supported document offers for the
// mode's streams.
std::vector<int> OfferedResolutions(const std::string& mode)
{
    j82scan::DriverLibrary driver;
    std::string error;
    EXPECT_TRUE(driver.Load(error)) << error;
    const auto supported = driver.Request(nullptr, PYRLLD_CC_GET_SUPPORTED);
    EXPECT_TRUE(supported.ok) << supported.error;
    MSXML6StoreSTL store;
    EXPECT_TRUE(store.ParseXML(supported.xmlOut.c_str()));
    std::vector<int> resolutions;
    const std::u16string path =
        u"//Item[@Name=\"Stream\"][@Type=\"" + std::u16string(StreamType(mode)) + u"\"]//Resolutions/Enum/Value";
    store.SeekRootNode();
    if (store.SetContext(path.c_str())) {
        do {
            std::u16string text;
            store.GetText(text);
            const int value = std::stoi(std::string(text.begin(), text.end()));
            if (std::find(resolutions.begin(), resolutions.end(), value) == resolutions.end())
                resolutions.push_back(value);
        } while (store.MoveToNextMatch());
    }
    std::sort(resolutions.begin(), resolutions.end());
    return resolutions;
}

// The files of a folder by name, with their bytes.
std::vector<std::pair<std::string, std::vector<char>>> FilesIn(const std::string& folder)
{
    std::vector<std::pair<std::string, std::vector<char>>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RoadEquivalence : public testing::TestWithParam<Combination> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(device.Status(), 0u);
        // The installation: raster buffers and J82IP registered, J82LD in
        // the driver folder, J82HQ_NNNN_0.exe registered as a local server.
        ASSERT_EQ(InstallHal(), 0);
    }

    void LoadSheets()
    {
        j82test::RefillFeeder(device.Engine(),
                              {.first = 1,
                               .count = kSheets,
                               .lengthMils = std::get<2>(GetParam()) == "jpeg" ? kJpegSheetMils : kRawSheetMils});
    }

    // One road's scan into a folder of its own; the folder.
    std::string Scan(const std::string& road, int resolution)
    {
        const auto& [source, mode, format] = GetParam();
        const std::string folder = platform::SystemRoot() + "/" + road + "-" + std::to_string(resolution);
        mkdir(folder.c_str(), 0700);
        LoadSheets();
        const ClientRun run = RunClient({"scan", "--road", road, "--source", source, "--mode", mode, "--format", format,
                                         "--resolution", std::to_string(resolution), "--out", folder},
                                        0.2);
        EXPECT_EQ(run.exitCode, 0) << road << " at " << resolution << " dpi: " << run.err;
        EXPECT_NE(run.err.find("page " + std::to_string(kSheets) + " done"), std::string::npos)
            << road << " at " << resolution << " dpi: " << run.err;
        return folder;
    }

    sim::InstalledDevice device;
};

TEST_P(RoadEquivalence, BothRoadsWriteTheSameFilesAtEveryOfferedResolution)
{
    const auto& [source, mode, format] = GetParam();
    const std::vector<int> resolutions = OfferedResolutions(mode);
    ASSERT_FALSE(resolutions.empty());
    const size_t images = source == "duplex" ? 2u * kSheets : kSheets;
    for (const int resolution : resolutions) {
        SCOPED_TRACE(std::to_string(resolution) + " dpi");
        const auto driver = FilesIn(Scan("driver", resolution));
        const auto hal = FilesIn(Scan("hal", resolution));
        EXPECT_EQ(driver.size(), images);
        ASSERT_EQ(hal.size(), driver.size());
        for (size_t i = 0; i < driver.size(); ++i) {
            EXPECT_EQ(hal[i].first, driver[i].first);
            EXPECT_FALSE(driver[i].second.empty()) << driver[i].first;
            EXPECT_TRUE(hal[i].second == driver[i].second)
                << hal[i].first << ": " << hal[i].second.size() << " bytes through the HAL, " << driver[i].second.size()
                << " on the driver's road";
        }
    }
}

std::string CombinationName(const testing::TestParamInfo<Combination>& info)
{
    const auto& [source, mode, format] = info.param;
    return source + "_" + mode + "_" + format;
}

INSTANTIATE_TEST_SUITE_P(EveryOption, RoadEquivalence,
                         testing::Combine(testing::Values(std::string("simplex"), std::string("duplex")),
                                          testing::Values(std::string("color"), std::string("gray"),
                                                          std::string("lineart")),
                                          testing::Values(std::string("jpeg"), std::string("raw"))),
                         CombinationName);

}  // namespace
}  // namespace scanclienttest::roads
