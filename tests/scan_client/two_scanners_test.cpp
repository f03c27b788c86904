// Two scanners scanning at once through the whole stack across real
// processes: two simulated J82s served by this process (each with a serial
// number and a name of its own), one HAL service instance per device key
// (J82HQ_NNNN_0 and J82HQ_MMMM_1, installed by the real j82-hal-install and
// started by COM) and one real j82-scan per instance, started together.
// Each client must get its own scanner's pages and its own page metadata
// only. The feeders tell them apart: the first scanner's sheets are
// numbered from 1, the second's from 101 (every line of every image carries
// its sheet, side and line), and every sheet of the first scanner but its
// last is fed double, so that each of its pages' metadata says so and none
// of the second's does. A client that took the other's metadata for a page
// says a double feed it did not have or misses its own, and one whose
// record the other client's next read cleared fails the page. Many short
// pages a batch, two batches: the reads of the two scanners interleave
// often.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "sim/installed_device.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/root_processes.h"
#include "tests/common/side_images/side_images.h"
#include "tests/scan_client/client_program.h"
#include "tests/scan_client/named_leftovers.h"

namespace scanclienttest::twoscanners {
namespace {

// Two batches of 32 sheets of 20 lines a side (grey, raw, 200 dpi, duplex)
// on each scanner: before each object's meta buffer had a name of its own,
// about 7 of 8 batches showed the other client's metadata or a cleared one.
constexpr std::uint16_t kSheets = 32;
constexpr std::uint32_t kSheetMils = 100;
constexpr std::size_t kLinesPerSide = 20;  // the sheet's length at 200 dpi
constexpr std::uint32_t kDoubleFeedLine = 10;
constexpr int kRounds = 2;
constexpr int kServiceEndMs = 20000;
constexpr const char* kService = "J82HQ_";

// One of the two scanners: its identity, the numbers of its sheets and
// whether they are fed double.
struct ScannerSetup {
    const char* deviceName;
    const char* usbSerial;
    const char* serialNumber;
    const char* friendlyName;
    std::uint16_t firstSheet;
    bool fedDouble;
};

constexpr std::array<ScannerSetup, 2> kScanners{{
    {"scanner0", "SIM82000001", "J82S0000000000000000042Z", "Stravo J82 Scanner", 1, true},
    {"scanner1", "SIM82000002", "J82S0000000000000000043Z", "Stravo J82 Scanner #2", 101, false},
}};

sim::ModelProfile ProfileOf(const ScannerSetup& setup)
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.usbSerialNumber = setup.usbSerial;
    profile.friendlyName = setup.friendlyName;
    profile.nvram.serialNumber = setup.serialNumber;
    return profile;
}

using j82test::ImagesIn;
using j82test::SideImage;

// The pages the client said a problem of, in the order said, each once
// ("page 3 Front: 70: Multiple pages ..." names page 3); a problem that
// names no page or is not a double feed as 0.
std::vector<int> PagesWithProblems(const std::string& errors)
{
    std::vector<int> pages;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("j82-scan: ", 0) != 0) continue;
        int page = 0;
        char side[16] = {};
        int code = 0;
        if (std::sscanf(line.c_str(), "j82-scan: page %d %15[A-Za-z]: %d: ", &page, side, &code) != 3 || code != 70) {
            page = 0;
        }
        if (pages.empty() || pages.back() != page) pages.push_back(page);
    }
    return pages;
}

class TwoScanners : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kScanners.size(); ++i) {
            devices[i] = std::make_unique<sim::InstalledDevice>(kScanners[i].deviceName, ProfileOf(kScanners[i]));
            ASSERT_EQ(devices[i]->Status(), 0u);
            // The device key is the last part of the driver key name.
            const std::u16string& driverKey = devices[i]->Tree().driverKeyName;
            ASSERT_GE(driverKey.size(), 4u);
            const std::string deviceKey = platform::Utf16ToUtf8(driverKey.substr(driverKey.size() - 4));
            ASSERT_EQ(InstallHal("RegServer", static_cast<int>(i), deviceKey), 0) << deviceKey;
        }
    }

    void TearDown() override
    {
        EXPECT_TRUE(j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot(kService).empty(); }, kServiceEndMs))
            << "a HAL service instance did not end after its last client";
        for (const std::string& left : NamedObjectsLeftBehind()) ADD_FAILURE() << "left behind: " << left;
    }

    void LoadFeeder(std::size_t scanner)
    {
        const bool fedDouble = kScanners[scanner].fedDouble;
        j82test::RefillFeeder(
            devices[scanner]->Engine(),
            {.first = kScanners[scanner].firstSheet, .count = kSheets, .lengthMils = kSheetMils},
            [fedDouble](std::size_t n, sim::Sheet& sheet) {
                // The batch resumes after a double feed with the next sheet: the
                // last is read whole, or the batch would end on an empty feeder.
                if (fedDouble && n + 1 < kSheets) {
                    sheet.fault = {sim::SheetFaultKind::DoubleFeedInRead, sim::SheetSide::Back, kDoubleFeedLine};
                }
            });
    }

    static std::string Folder(const std::string& name)
    {
        const std::string folder = platform::SystemRoot() + "/" + name;
        mkdir(folder.c_str(), 0700);
        return folder;
    }

    std::array<std::unique_ptr<sim::InstalledDevice>, 2> devices;
};

TEST_F(TwoScanners, EachClientGetsItsOwnScannersPagesAndMetadata)
{
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::array<std::string, 2> folders;
        std::array<std::unique_ptr<ClientProgram>, 2> clients;
        for (std::size_t i = 0; i < 2; ++i) LoadFeeder(i);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < 2; ++i) {
            folders[i] = Folder("round" + std::to_string(round) + "-scanner" + std::to_string(i));
            clients[i] = std::make_unique<ClientProgram>(
                std::vector<std::string>{"scan", "--instance", std::to_string(i), "--source", "duplex", "--mode",
                                         "gray", "--format", "raw", "--resolution", "200", "--out", folders[i]},
                0.2);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(kScanners[i].deviceName);
            const int exitCode = clients[i]->Wait();
            const std::string errors = clients[i]->Errors();
            EXPECT_EQ(exitCode, 0) << errors;

            // Its own metadata: the double feed of each page fed double,
            // nothing of the other scanner's pages.
            std::vector<int> expected;
            for (int page = 1; kScanners[i].fedDouble && page < kSheets; ++page) expected.push_back(page);
            EXPECT_EQ(PagesWithProblems(errors), expected) << errors;

            // Its own pages: both sides of each of its own sheets, in order;
            // the back of a sheet fed double ends at the fault.
            const std::vector<SideImage> images = ImagesIn(folders[i]);
            EXPECT_EQ(images.size(), 2u * kSheets) << errors;
            for (std::size_t n = 0; n < images.size(); ++n) {
                const bool back = n % 2 == 1;
                EXPECT_TRUE(images[n].pure) << "image " << n;
                EXPECT_EQ(images[n].sheet, kScanners[i].firstSheet + n / 2) << "image " << n;
                EXPECT_EQ(images[n].side, back ? sim::SheetSide::Back : sim::SheetSide::Front) << "image " << n;
                if (back && kScanners[i].fedDouble && n / 2 + 1 < kSheets) {
                    EXPECT_LE(images[n].lines, kDoubleFeedLine) << "image " << n;
                } else {
                    EXPECT_EQ(images[n].lines, kLinesPerSide) << "image " << n;
                }
            }
        }
        std::printf("round %d: %lld ms\n", round,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count()));
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace scanclienttest::twoscanners
