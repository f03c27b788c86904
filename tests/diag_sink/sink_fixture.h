#pragma once

// The diagnostics sink against the fake server and the recording emitters:
// every test registers the server in its fresh system root and ends with
// the sink stopped and every sink thread gone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/windows.h"
#include "support/diagnostics/diag_sink.h"
#include "support/logging/log_client.h"
#include "tests/common/program_folder.h"
#include "tests/fakes/diag_server/fake_diag_server.h"
#include "tests/fakes/emitters/fake_emitter.h"

namespace j82test {

inline constexpr const char16_t* kCompany = u"Lumexa";
inline constexpr const char16_t* kApplication = u"J82Test";

class FeatureObject {
    J82_LOG_CLIENT_METHODS(u"Feature")
};

class OtherObject {
    J82_LOG_CLIENT_METHODS(u"Other")
};

inline std::u16string BuiltModule(const char* file) { return platform::Widen(ProgramFolder() + "/" + file); }

// Copies a built module to a Windows path in the system root.
inline void CopyModuleTo(const char* file, const std::u16string& windowsPath)
{
    const std::filesystem::path target = platform::HostPathOf(windowsPath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(ProgramFolder() + "/" + file, target, std::filesystem::copy_options::overwrite_existing);
}

// Polls (real time) until the condition holds; false after the limit.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::vector<fake_emitters::EmittedEntry> EntriesOf(const std::u16string& category)
{
    std::vector<fake_emitters::EmittedEntry> found;
    for (const auto& e : fake_emitters::Entries()) {
        if (e.category == category) found.push_back(e);
    }
    return found;
}

class SinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        fake_diag::Reset();
        fake_emitters::Clear();
        fake_emitters::HoldEmits(false);
        ASSERT_EQ(fake_diag::Register(), S_OK);
        m_objectsBefore = fake_diag::LiveObjects();
        m_connectionsBefore = fake_diag::Connections();
    }

    void TearDown() override
    {
        fake_emitters::HoldEmits(false);
        fake_diag::UnblockCalls();
        StopDiagSink();
        fake_diag::WaitForEvents();
        EXPECT_TRUE(Eventually([] { return DiagSinkThreadsRunning() == 0; }));
        EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
        EXPECT_EQ(fake_diag::Connections(), m_connectionsBefore);
    }

    // What other modules of the process (a driver library loaded by an
    // earlier test) hold of the server: the sink under test adds to it.
    bool ServerLetGo() const
    {
        return fake_diag::LiveObjects() == m_objectsBefore && fake_diag::Connections() == m_connectionsBefore;
    }

    LONG m_objectsBefore = 0;
    LONG m_connectionsBefore = 0;

    // The server's configuration for the test application: the emitter,
    // and the listed categories with their levels.
    static void Configure(const std::u16string& emitterPath, DWORD featureLevel, DWORD dataLevel)
    {
        fake_diag::SetEmitterPath(kCompany, kApplication, emitterPath);
        fake_diag::SetCategories(kApplication, {u"Feature", u"Feature.Data"});
        fake_diag::SetLevel(kApplication, u"Feature", static_cast<LONG>(featureLevel));
        fake_diag::SetLevel(kApplication, u"Feature.Data", static_cast<LONG>(dataLevel));
    }

    static void Start() { StartDiagSink(kCompany, kApplication); }

    // Fires one change event from the server's thread and waits until it
    // was sent (the sink handles it inside the call).
    static void ChangeConfiguration()
    {
        fake_diag::FireConfigChanged();
        fake_diag::WaitForEvents();
    }
};

}  // namespace j82test
