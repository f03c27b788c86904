#include <gtest/gtest.h>

#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"
#include "sim/commands/opcodes.h"
#include "tests/common/session/session_fixture.h"

namespace sessiontest {
namespace {

constexpr std::uint16_t kLCDStringInfoType = 0xE0;

sim::ModelProfile J82WithLCD()
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.lcd = true;
    profile.lcdStrings = {"READY", "SCANNING", "JAM"};
    profile.lcdStringInfoValue = 0x01020304;
    return profile;
}

class LCDStringsTest : public SessionTest {
protected:
    LCDStringsTest() : SessionTest(sim::DefaultCommandTable(), J82WithLCD()) {}

    // READs of the LCD string information header since the log was cleared.
    size_t HeaderReads() const
    {
        size_t n = 0;
        for (const auto& e : SimLog()) {
            if (e.phase == sim::LogPhase::Command && e.opcode == sim::kOpReadNew && e.bytes.size() >= 5 &&
                ((e.bytes[3] << 8) | e.bytes[4]) == kLCDStringInfoType) {
                ++n;
            }
        }
        return n;
    }
};

// The strings are read by the first open of the process and kept while any
// session of the process stays open; the last close frees them.
TEST_F(LCDStringsTest, StringsAreReadOncePerProcess)
{
    auto first = NewDriver();
    ASSERT_EQ(first->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(HeaderReads(), 1u);
    {
        SessionLockGuard guard(SessionLock());
        EXPECT_TRUE(ProcessSession().lcdStringsLoaded);
        EXPECT_EQ(ProcessSession().lcdStrings.size(), 7u + 260u * 3u);
        EXPECT_EQ(ProcessSession().lcdHeaderValue, 0x01020304u);
    }
    auto second = NewDriver();
    ASSERT_EQ(second->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(HeaderReads(), 1u);
    EXPECT_EQ(first->CloseScanner(), LLD_ERR_OK);
    EXPECT_TRUE(ProcessSession().lcdStringsLoaded);
    EXPECT_EQ(second->CloseScanner(), LLD_ERR_OK);
    EXPECT_FALSE(ProcessSession().lcdStringsLoaded);

    sim::CommandLog::Instance().Clear();
    auto third = NewDriver();
    ASSERT_EQ(third->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(HeaderReads(), 1u);
    EXPECT_EQ(third->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace sessiontest
