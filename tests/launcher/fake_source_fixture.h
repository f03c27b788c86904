#pragma once

// The scripted TWAIN data source, loaded for a test: its script reset, its
// path for the session, and the count of global blocks that must be back
// at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/twain_session.h"
#include "launcher/twain_session_map.h"
#include "platform/base/global_memory.h"
#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "tests/common/program_folder.h"
#include "tests/fakes/twain_source/fake_twain_source.h"

namespace launchertest {

inline std::u16string BuiltFile(const char* name) { return platform::Widen(j82test::ProgramFolder() + "/" + name); }

class FakeSourceTest : public testing::Test {
protected:
    // The file the source is loaded from (the built module, unless a test
    // installs it somewhere).
    virtual std::u16string SourceToLoad() { return BuiltFile("FakeTwainSource.so"); }

    void SetUp() override
    {
        m_path = SourceToLoad();
        m_module = LoadLibraryW(m_path.c_str());
        ASSERT_NE(m_module, nullptr);
        auto reset = reinterpret_cast<FakeTwainSourceResetFunction>(GetProcAddress(m_module, "FakeTwainSourceReset"));
        auto script =
            reinterpret_cast<FakeTwainSourceScriptFunction>(GetProcAddress(m_module, "FakeTwainSourceScript"));
        ASSERT_NE(reset, nullptr);
        ASSERT_NE(script, nullptr);
        reset();
        m_script = script();
        m_blocksBefore = platform::LiveGlobalBlockCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(platform::LiveGlobalBlockCount(), m_blocksBefore) << "a global block was left allocated";
        if (!m_violationsExpected) {
            EXPECT_EQ(m_script->violations, std::vector<std::string>{})
                << "the source was sent a triplet out of its state or outside its buffer limits";
        }
        if (m_module != nullptr) FreeLibrary(m_module);
    }

    FakeTwainScript& Script() { return *m_script; }
    // The test sends the source what the standard does not allow on purpose.
    void ExpectViolations() { m_violationsExpected = true; }
    const char16_t* Path() const { return m_path.c_str(); }

    // A session opened on the fake (state 4).
    void Open(CTWAINSession& session, TW_UINT32 id = 1)
    {
        session.ApplicationIdentity().Id = id;
        ASSERT_EQ(session.OpenDSM(), 0u);
        ASSERT_EQ(session.OpenDS(Path()), 0u);
        ASSERT_EQ(session.State(), 4);
    }

    // The trace lines that begin with prefix.
    std::vector<std::string> TraceOf(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_script->trace)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }

private:
    std::u16string m_path;
    HMODULE m_module = nullptr;
    FakeTwainScript* m_script = nullptr;
    size_t m_blocksBefore = 0;
    bool m_violationsExpected = false;
};

// A session entered in the map for a test's life.
class ScopedMapEntry {
public:
    ScopedMapEntry(TW_UINT32 id, CTWAINSession* session) : m_id(id) { TwainSessionMap::Insert(id, session); }
    ~ScopedMapEntry() { TwainSessionMap::Remove(m_id); }
    ScopedMapEntry(const ScopedMapEntry&) = delete;
    ScopedMapEntry& operator=(const ScopedMapEntry&) = delete;

private:
    TW_UINT32 m_id;
};

inline std::int64_t Fix(double value) { return static_cast<std::int64_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5)); }

}  // namespace launchertest
