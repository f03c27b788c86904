/*
 * Goes through a coclass's type information by index and compares each implemented interface's
 * implementation flags, identifier and type flags with the expected entry at the same position.
 */
#include "tests/common/coclass_interfaces.h"

#include <gtest/gtest.h>

#include "platform/com/atl/com_ptr.h"

namespace j82test {

void ExpectImplementedInterfaces(ITypeInfo* coclass, std::span<const ImplementedInterface> expected,
                                 WORD requiredTypeFlags)
{
    for (UINT i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        HREFTYPE reference = 0;
        INT flags = -1;
        // The lookups that later steps depend on are assertions and end the whole check; a mere
        // difference is recorded and the loop goes on.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &reference), S_OK);
        EXPECT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, expected[i].flags);
        CComPtr<ITypeInfo> implemented;
        ASSERT_EQ(coclass->GetRefTypeInfo(reference, &implemented.p), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(implemented->GetTypeAttr(&attributes), S_OK);
        EXPECT_TRUE(IsEqualGUID(attributes->guid, *expected[i].iid));
        EXPECT_EQ(attributes->wTypeFlags & requiredTypeFlags, requiredTypeFlags);
        implemented->ReleaseTypeAttr(attributes);
    }
}

}  // namespace j82test
