#include <gtest/gtest.h>

#include <cstddef>

#include "platform/com/com.h"

namespace {

TEST(SafeArrays, ByteVectorWithBoundsDataAndLocks)
{
    EXPECT_EQ(sizeof(SAFEARRAY), 32u);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 5);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 1u);
    LONG low = -1;
    LONG high = -1;
    ASSERT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(array->cLocks, 1u);
    auto* bytes = static_cast<BYTE*>(data);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], 0);  // created zeroed
    bytes[3] = 0xAB;
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);

    LONG index = 3;
    BYTE element = 0;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &element), S_OK);
    EXPECT_EQ(element, 0xAB);
    index = 5;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &element), DISP_E_BADINDEX);
    index = 0;
    element = 0x11;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &element), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    EXPECT_NE(copy->pvData, array->pvData);
    EXPECT_EQ(static_cast<BYTE*>(copy->pvData)[0], 0x11);
    EXPECT_EQ(static_cast<BYTE*>(copy->pvData)[3], 0xAB);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArrays, DimensionsCountFromTheFirstAsGivenAndOddRequestsAreRefused)
{
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    LONG low = 0;
    LONG high = 0;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    SafeArrayGetLBound(array, 2, &low);
    SafeArrayGetUBound(array, 2, &high);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(array->rgsabound[0].lLbound, -2);  // stored last dimension first
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, bounds), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, bounds), nullptr);
    SAFEARRAYBOUND huge[2] = {{0x40000000u, 0}, {0x40000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
