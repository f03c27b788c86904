// The README's road as a user takes it, with the real programs: the
// simulated scanner installed and served (j82-sim), the HAL installed
// (j82-hal-install, as a COM local server or as a service), and j82-scan
// listing and scanning on both roads, with the system root the user's
// environment names: HOME alone (the default, $HOME/.local/state/j82, no
// J82_SYSROOT) or J82_SYSROOT (HOME then pointing elsewhere).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "tests/common/root_processes.h"
#include "tests/scan_client/client_program.h"

namespace scanclienttest::userroot {
namespace {

constexpr int kServiceEndMs = 20000;

struct RootCase {
    const char* name;
    bool fromHome;           // else from J82_SYSROOT
    const char* hostSwitch;  // how j82-hal-install registers J82HQ
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
         it.increment(error))
        ++n;
    return n;
}

// The test's own root points at the user's while `use` runs, so that the
// helpers that find the root's processes look there.
class UsersRootInView {
public:
    explicit UsersRootInView(const std::string& root)
    {
        if (const char* previous = std::getenv("J82_SYSROOT")) m_previous = previous;
        setenv("J82_SYSROOT", root.c_str(), 1);
    }
    ~UsersRootInView()
    {
        if (m_previous) setenv("J82_SYSROOT", m_previous->c_str(), 1);
        else unsetenv("J82_SYSROOT");
    }

private:
    std::optional<std::string> m_previous;
};

class UserRoot : public testing::TestWithParam<RootCase> {
protected:
    void SetUp() override
    {
        const std::string base = platform::SystemRoot();
        const std::string home = base + "/home";
        std::filesystem::create_directories(home);
        if (GetParam().fromHome) {
            m_root = home + "/.local/state/j82";
            m_variables = {"J82_SYSROOT", "HOME=" + home};
        } else {
            m_root = base + "/named-root";
            m_variables = {"J82_SYSROOT=" + m_root, "HOME=" + base + "/another-home"};
        }
    }

    void TearDown() override
    {
        if (std::string(GetParam().hostSwitch) == "Service" && !m_instance.empty()) {
            const ClientRun stop = RunProgram(J82_SERVICE_PROGRAM, {"stop", m_instance}, m_variables);
            EXPECT_EQ(stop.exitCode, 0) << stop.err;
        }
        UsersRootInView view(m_root);
        EXPECT_TRUE(j82test::WaitUntil([] { return j82test::ProcessesOfThisRoot("J82HQ_").empty(); }, kServiceEndMs))
            << "the HAL service did not end";
    }

    // j82-sim serve with its feeder of `sheets`, running once it says so.
    std::unique_ptr<ClientProgram> Serve(int sheets)
    {
        auto server = std::make_unique<ClientProgram>(
            J82_SIM_PROGRAM, std::vector<std::string>{"serve", "--sheets", std::to_string(sheets)}, 1.0, m_variables);
        const std::string line = server->Line(30000);
        EXPECT_TRUE(Contains(line, "serving")) << line << server->Errors();
        return server;
    }

    std::string m_root;
    std::vector<std::string> m_variables;
    std::string m_instance;
};

TEST_P(UserRoot, TheReadmesCommandsListAndScanOnBothRoads)
{
    const ClientRun installed = RunProgram(J82_SIM_PROGRAM, {"install"}, m_variables);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const ClientRun hal = RunProgram(J82_HAL_INSTALL_PROGRAM, {"--switch", GetParam().hostSwitch}, m_variables);
    ASSERT_EQ(hal.exitCode, 0) << hal.err;
    m_instance = hal.out.substr(0, hal.out.find('\n'));
    // Everything landed in the root the environment names.
    EXPECT_TRUE(std::filesystem::exists(m_root + "/devices")) << m_root;

    // The driver's road first: a HAL service registered as a service runs
    // from the HAL road's scan until it is stopped.
    {
        const auto server = Serve(2);
        const std::string folder = m_root + "/on-the-drivers-road";
        mkdir(folder.c_str(), 0700);
        const ClientRun scan = RunClient({"scan", "--road", "driver", "--out", folder}, 1.0, m_variables);
        EXPECT_EQ(scan.exitCode, 0) << scan.err;
        EXPECT_TRUE(Contains(scan.err, "page 2 done")) << scan.err;
        EXPECT_GE(FilesIn(folder), 2u);
    }
    {
        const auto server = Serve(2);
        const ClientRun list = RunClient({"list"}, 1.0, m_variables);
        ASSERT_EQ(list.exitCode, 0) << list.err;
        EXPECT_FALSE(list.out.empty());
        const std::string folder = m_root + "/through-the-hal";
        mkdir(folder.c_str(), 0700);
        const ClientRun scan = RunClient({"scan", "--out", folder}, 1.0, m_variables);
        EXPECT_EQ(scan.exitCode, 0) << scan.err;
        EXPECT_TRUE(Contains(scan.err, "page 2 done")) << scan.err;
        EXPECT_GE(FilesIn(folder), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(RootAndHost, UserRoot,
                         testing::Values(RootCase{"HomeLocalServer", true, "RegServer"},
                                         RootCase{"HomeService", true, "Service"},
                                         RootCase{"VariableLocalServer", false, "RegServer"},
                                         RootCase{"VariableService", false, "Service"}),
                         [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scanclienttest::userroot
