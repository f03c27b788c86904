// Test entry point: every test runs in a fresh system root of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/system_root_guard.h"

namespace {

class FreshSystemRootPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_root.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override { m_root.reset(); }

private:
    std::optional<j82test::SystemRootGuard> m_root;
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSystemRootPerTest());
    return RUN_ALL_TESTS();
}
