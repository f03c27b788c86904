// The COM security the service asks for: an absolute descriptor owned by
// the user and primary group of its token, with no DACL (every caller is
// admitted), packet authentication and impersonation.
#include <gtest/gtest.h>

#include "hal/service/j82hq/j82_service_module.h"
#include "platform/com/local_servers.h"
#include "platform/security/security_ids.h"

namespace j82test {
namespace {

TEST(ServiceSecurity, OwnedByTheTokensUserAndPrimaryGroupWithoutAnAccessList)
{
    CPYRHALJ82ServiceModule module;
    ASSERT_EQ(module.InitializeSecurity(), S_OK);
    const platform::com::RecordedSecurity recorded = platform::com::RecordedComSecurity();
    ASSERT_TRUE(recorded.initialised);
    EXPECT_TRUE(recorded.hadSecurityDescriptor);
    EXPECT_FALSE(recorded.daclPresent);
    EXPECT_EQ(recorded.owner, platform::CurrentUserSid());
    // The users' group of the user's domain: RID 513, the last sub-authority.
    ASSERT_GE(recorded.group.size(), 12u);
    EXPECT_NE(recorded.group, recorded.owner);
    const size_t last = recorded.group.size() - 4;
    EXPECT_EQ(recorded.group[last] | recorded.group[last + 1] << 8, 513);
    EXPECT_EQ(recorded.authServiceCount, -1);
    EXPECT_EQ(recorded.authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_PKT));
    EXPECT_EQ(recorded.impLevel, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
    EXPECT_EQ(recorded.capabilities, static_cast<DWORD>(EOAC_NONE));
}

}  // namespace
}  // namespace j82test
