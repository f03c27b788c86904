/*
 * Checks the SAFEARRAY functions through their results and through the array's own fields. The
 * first test follows one byte vector from creation through locking, element access, copying and
 * destruction. The second covers bounds that do not start at zero and requests that must yield no
 * array. The third fills arrays through pvData, copies them and destroys the original before
 * looking at the copy, so a copy that shared memory would show up there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/com/com.h"
#include "tests/platform_com/counted_object.h"

namespace {

TEST(SafeArrays, ByteVectorWithBoundsDataAndLocks)
{
    // With 8-byte pointers: 2 + 2 + 4 + 4 bytes of counts and flags, 4 of padding, 8 for pvData
    // and 8 for the one bound built into the struct make 32.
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
    // Dimensions are numbered from 1, so 2 is already past the end of a vector.
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(array->cLocks, 1u);
    auto* bytes = static_cast<BYTE*>(data);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], 0);  // created zeroed
    bytes[3] = 0xAB;
    // A refused destroy must leave the array whole, because the rest of the test goes on using it.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The single lock is already gone, so one more unlock is an error and must not take the count
    // below zero.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);

    LONG index = 3;
    BYTE element = 0;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &element), S_OK);
    EXPECT_EQ(element, 0xAB);
    // One past the upper bound of 4, the nearest index that has to fail.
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
    // Each bound is a count and then a lower bound: {3, 1} runs from 1 to 3, and {4, -2} from -2
    // to 1.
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

    EXPECT_EQ(SafeArrayCreate(static_cast<VARTYPE>(36), 1, bounds), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, bounds), nullptr);
    // 2^30 times 2^30 is 2^60 elements. A product kept in 32 bits would wrap to 0 and look like a
    // tiny array, so the size check has to notice the overflow.
    SAFEARRAYBOUND huge[2] = {{0x40000000u, 0}, {0x40000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

// Arrays of strings, variants and objects own their elements: a copy is
// deep, destroying frees them (the sanitizer sees a leak, a double free or
// a use after free), and references are counted.
TEST(SafeArrays, StringVariantAndObjectElementsAreOwned)
{
    // Every array in this test has two elements, indexes 0 and 1.
    SAFEARRAYBOUND bound{2, 0};
    SAFEARRAY* texts = SafeArrayCreate(VT_BSTR, 1, &bound);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->fFeatures & FADF_BSTR, FADF_BSTR);
    // Writing the slot directly hands the string over to the array. SafeArrayPutElement would
    // store a copy and leave this one to be freed here.
    static_cast<BSTR*>(texts->pvData)[0] = SysAllocString(u"first");
    SAFEARRAY* textsCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &textsCopy), S_OK);
    EXPECT_NE(static_cast<BSTR*>(textsCopy->pvData)[0], static_cast<BSTR*>(texts->pvData)[0]);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
    EXPECT_EQ(std::u16string(static_cast<BSTR*>(textsCopy->pvData)[0]), u"first");
    // The slot was never filled: a null string stays null in the copy.
    EXPECT_EQ(static_cast<BSTR*>(textsCopy->pvData)[1], nullptr);
    EXPECT_EQ(SafeArrayDestroy(textsCopy), S_OK);

    SAFEARRAY* variants = SafeArrayCreate(VT_VARIANT, 1, &bound);
    ASSERT_NE(variants, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(variants), sizeof(VARIANT));
    VARIANT& text = static_cast<VARIANT*>(variants->pvData)[0];
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"inside");
    // An array inside a variant inside an array: copying and destroying must both go down two
    // levels to reach the string.
    VARIANT& nested = static_cast<VARIANT*>(variants->pvData)[1];
    nested.vt = VT_ARRAY | VT_BSTR;
    nested.parray = SafeArrayCreate(VT_BSTR, 1, &bound);
    static_cast<BSTR*>(nested.parray->pvData)[1] = SysAllocString(u"deeper");
    SAFEARRAY* variantsCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants, &variantsCopy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    const VARIANT& copied = static_cast<VARIANT*>(variantsCopy->pvData)[1];
    ASSERT_EQ(copied.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(std::u16string(static_cast<BSTR*>(copied.parray->pvData)[1]), u"deeper");
    EXPECT_EQ(SafeArrayDestroy(variantsCopy), S_OK);

    std::atomic<int> alive{0};
    auto* thing = new CountedThing(&alive);
    SAFEARRAY* objects = SafeArrayCreate(VT_UNKNOWN, 1, &bound);
    // The slot takes over the reference the object was created with, so there is no Release in the
    // test itself. After the copy there are two references, one for each array.
    static_cast<IUnknown**>(objects->pvData)[1] = static_cast<ITestThing*>(thing);
    SAFEARRAY* objectsCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &objectsCopy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(alive.load(), 1);  // the copy's reference
    EXPECT_EQ(SafeArrayDestroy(objectsCopy), S_OK);
    EXPECT_EQ(alive.load(), 0);

    SAFEARRAY* decimals = SafeArrayCreate(VT_DECIMAL, 1, &bound);
    ASSERT_NE(decimals, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(decimals), 16u);
    EXPECT_EQ(SafeArrayDestroy(decimals), S_OK);
}

}  // namespace
