/*
 * Exercises the platform's VARIANT functions: memory layout, who owns what after a copy or a
 * clear, and the results and error codes of type conversion. Small builders return a tagged
 * VARIANT by value, and the tests pass it through VariantCopy, VariantClear and VariantChangeType.
 * A VARIANT releases nothing by itself, so a string, array or interface put into one stays alive
 * until VariantClear. The conversion test is driven by a table whose rows name a builder, a target
 * type and the expected outcome, and the target decides which union member is compared.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/com/com.h"
#include "tests/platform_com/counted_object.h"

namespace {

// Sets the tag but stores no value for it. For a type that owns a pointer, such as VT_BSTR or
// VT_UNKNOWN, the caller must store a valid one before the variant is copied or cleared.
VARIANT Make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// SysAllocString duplicates the text, and returning the struct copies only the pointer, so the
// caller ends up as the one owner and frees it with a single VariantClear.
VARIANT Text(const char16_t* text)
{
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(text);
    return v;
}

// Takes the length from the BSTR and not from a terminator, so a wrong stored length shows up as a
// mismatch. The tag is not checked: the variant must hold a VT_BSTR.
std::u16string TextOf(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

TEST(Variants, LayoutIsTheWindowsOne)
{
    // 24 bytes is the size with 8-byte pointers: 8 for the tag and reserved words, then a 16-byte
    // union.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    VARIANT v = Make(VT_I8);
    // Eight different bytes make both the offset and the byte order visible: the lowest, 0x08,
    // must be at offset 8 and the highest, 0x01, at 8 + 7 = 15.
    v.llVal = 0x0102030405060708LL;
    const auto* bytes = reinterpret_cast<const BYTE*>(&v);
    EXPECT_EQ(bytes[0], VT_I8);
    EXPECT_EQ(bytes[8], 0x08);  // the 8-byte data field the HAL reads directly
    EXPECT_EQ(bytes[15], 0x01);
}

TEST(Variants, ClearAndCopyOwnStringsInterfacesAndArrays)
{
    // Counts live objects from outside, so the test can still tell that the object is gone once
    // the pointer to it may no longer be used.
    std::atomic<int> alive{0};
    auto* thing = new CountedThing(&alive);
    VARIANT object = Make(VT_UNKNOWN);
    object.punkVal = static_cast<ITestThing*>(thing);  // takes the first reference

    VARIANT copy;
    // VariantCopy clears its destination first, so the tag must be valid by then; a random one
    // could make it release a pointer that was never stored.
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &object), S_OK);
    // An interface is shared, not duplicated: one reference in object plus one in copy. Clearing
    // object then leaves one, which keeps alive at 1.
    EXPECT_EQ(thing->References(), 2);
    EXPECT_EQ(VariantClear(&object), S_OK);
    EXPECT_EQ(object.vt, VT_EMPTY);
    EXPECT_EQ(alive.load(), 1);

    VARIANT text = Text(u"abc");
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);  // releases the interface first
    EXPECT_EQ(alive.load(), 0);
    // The text must be duplicated. With a shared pointer, clearing both variants would free the
    // same BSTR twice.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(TextOf(copy), u"abc");

    VARIANT bytes = Make(VT_ARRAY | VT_UI1);
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    // Marks the last of the three elements, so a copy that stopped short would miss it.
    static_cast<BYTE*>(bytes.parray->pvData)[2] = 9;
    ASSERT_EQ(VariantCopy(&copy, &bytes), S_OK);
    EXPECT_NE(copy.parray, bytes.parray);
    EXPECT_EQ(static_cast<BYTE*>(copy.parray->pvData)[2], 9);

    LONG number = 5;
    VARIANT reference = Make(VT_BYREF | VT_I4);
    reference.plVal = &number;
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
    EXPECT_EQ(copy.plVal, &number);  // a reference copies the reference
    // For VT_BYREF the variant doesn't own what it points to. Clearing must not free number, which
    // lives on this stack.
    EXPECT_EQ(VariantClear(&copy), S_OK);

    // A tag that is no known type is refused, and the variant keeps it instead of becoming
    // VT_EMPTY.
    VARIANT unknownType = Make(0x7F);
    EXPECT_EQ(VariantClear(&unknownType), DISP_E_BADVARTYPE);
    EXPECT_EQ(unknownType.vt, 0x7F);
    VariantClear(&text);
    VariantClear(&bytes);
}

// One row of the conversion table. The source is a function and not a VARIANT, so the table owns
// no strings and the loop can build, convert and clear a fresh value per row. Of the last three
// fields only the one matching the target is compared, and none when a failure is expected.
struct Conversion {
    VARIANT (*source)();
    VARTYPE target;
    USHORT flags;
    HRESULT expected;
    LONGLONG integer;      // expected integer value (integer and bool targets)
    double real;           // expected real value
    const char16_t* text;  // expected text (VT_BSTR targets)
};

// 300 lies above the VT_UI1 maximum of 255 but within VT_I2, so the same value gives an overflow
// for one target and succeeds for the other.
VARIANT I4Of300()
{
    VARIANT v = Make(VT_I4);
    v.lVal = 300;
    return v;
}
VARIANT I4OfMinus1()
{
    VARIANT v = Make(VT_I4);
    v.lVal = -1;
    return v;
}
// 4294967295 has the same 32 bits as -1. Converting to VT_I4 must report overflow and not
// reinterpret them, while VT_I8 holds the value unchanged.
VARIANT UI4Max()
{
    VARIANT v = Make(VT_UI4);
    v.ulVal = 0xFFFFFFFFu;
    return v;
}
VARIANT R8Of(double d)
{
    VARIANT v = Make(VT_R8);
    v.dblVal = d;
    return v;
}
// Exact halves tell rounding to even from rounding away from zero: 2.5 gives 2 and -2.5 gives -2,
// while 3.5 gives 4.
VARIANT R8Half() { return R8Of(2.5); }
VARIANT R8ThreeHalves() { return R8Of(3.5); }
VARIANT R8MinusHalf() { return R8Of(-2.5); }
VARIANT R8OneAndHalf() { return R8Of(1.5); }
VARIANT BoolTrue()
{
    VARIANT v = Make(VT_BOOL);
    // VARIANT_TRUE is -1, not 1, which is why the table expects -1 as a number and "-1" as text
    // unless VARIANT_ALPHABOOL asks for the word.
    v.boolVal = VARIANT_TRUE;
    return v;
}
VARIANT I8Big()
{
    VARIANT v = Make(VT_I8);
    v.llVal = -9000000000LL;
    return v;
}
VARIANT Empty() { return Make(VT_EMPTY); }
VARIANT Null() { return Make(VT_NULL); }
// The blanks on both sides must be skipped for the row to give 42.
VARIANT Text42() { return Text(u" 42 "); }
// This is 2 to the 32nd, one more than VT_UI4 can hold, so it overflows there and fits VT_I8.
VARIANT TextTooBig() { return Text(u"4294967296"); }
VARIANT TextWord() { return Text(u"abc"); }
VARIANT TextTrue() { return Text(u"true"); }
VARIANT TextZero() { return Text(u"0"); }
VARIANT TextReal() { return Text(u"12.5"); }
VARIANT TextEmpty() { return Text(u""); }

TEST(Variants, ChangeTypeConvertsTheTypesTheSystemPasses)
{
    const Conversion table[] = {
        {I4Of300, VT_UI1, 0, DISP_E_OVERFLOW, 0, 0, nullptr},
        {I4Of300, VT_I2, 0, S_OK, 300, 0, nullptr},
        {I4OfMinus1, VT_UI4, 0, DISP_E_OVERFLOW, 0, 0, nullptr},
        {UI4Max, VT_I4, 0, DISP_E_OVERFLOW, 0, 0, nullptr},
        {UI4Max, VT_I8, 0, S_OK, 0xFFFFFFFFLL, 0, nullptr},
        {R8Half, VT_I4, 0, S_OK, 2, 0, nullptr},  // half to even
        {R8ThreeHalves, VT_I4, 0, S_OK, 4, 0, nullptr},
        {R8MinusHalf, VT_I4, 0, S_OK, -2, 0, nullptr},
        {R8OneAndHalf, VT_BSTR, 0, S_OK, 0, 0, u"1.5"},
        {BoolTrue, VT_I4, 0, S_OK, -1, 0, nullptr},
        {BoolTrue, VT_BSTR, 0, S_OK, 0, 0, u"-1"},
        {BoolTrue, VT_BSTR, VARIANT_ALPHABOOL, S_OK, 0, 0, u"True"},
        {I8Big, VT_BSTR, 0, S_OK, 0, 0, u"-9000000000"},
        {I8Big, VT_I4, 0, DISP_E_OVERFLOW, 0, 0, nullptr},
        {I4Of300, VT_BOOL, 0, S_OK, VARIANT_TRUE, 0, nullptr},
        {Empty, VT_I4, 0, S_OK, 0, 0, nullptr},
        {Empty, VT_BSTR, 0, S_OK, 0, 0, u""},
        {Null, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
        {Text42, VT_UI4, 0, S_OK, 42, 0, nullptr},
        {TextTooBig, VT_UI4, 0, DISP_E_OVERFLOW, 0, 0, nullptr},
        {TextTooBig, VT_I8, 0, S_OK, 4294967296LL, 0, nullptr},
        {TextWord, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
        {TextEmpty, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
        {TextTrue, VT_BOOL, 0, S_OK, VARIANT_TRUE, 0, nullptr},
        {TextZero, VT_BOOL, 0, S_OK, VARIANT_FALSE, 0, nullptr},
        {TextReal, VT_R8, 0, S_OK, 0, 12.5, nullptr},
        {TextReal, VT_I4, 0, S_OK, 12, 0, nullptr},
    };
    for (const Conversion& c : table) {
        VARIANT source = c.source();
        // No row targets VT_UI2, so a failed conversion that cleared or overwrote its destination
        // would change either this tag or the 77.
        VARIANT out = Make(VT_UI2);
        out.uiVal = 77;
        const HRESULT hr = VariantChangeType(&out, &source, c.flags, c.target);
        SCOPED_TRACE(testing::Message() << "from vt " << source.vt << " to vt " << c.target);
        ASSERT_EQ(hr, c.expected);
        if (FAILED(hr)) {
            EXPECT_EQ(out.vt, VT_UI2);  // left as it was
            EXPECT_EQ(out.uiVal, 77);
        } else {
            ASSERT_EQ(out.vt, c.target);
            switch (c.target) {
            case VT_UI1: EXPECT_EQ(out.bVal, c.integer); break;
            case VT_I2: EXPECT_EQ(out.iVal, c.integer); break;
            case VT_I4: EXPECT_EQ(out.lVal, c.integer); break;
            case VT_UI4: EXPECT_EQ(out.ulVal, static_cast<ULONG>(c.integer)); break;
            case VT_I8: EXPECT_EQ(out.llVal, c.integer); break;
            case VT_BOOL: EXPECT_EQ(out.boolVal, c.integer); break;
            case VT_R8: EXPECT_EQ(out.dblVal, c.real); break;
            case VT_BSTR: EXPECT_EQ(TextOf(out), c.text); break;
            // A row with a new target type needs its own case above; otherwise it fails here
            // instead of passing unchecked.
            default: FAIL();
            }
        }
        VariantClear(&out);
        VariantClear(&source);
    }
}

TEST(Variants, ChangeTypeInPlaceByReferenceAndBetweenInterfaces)
{
    VARIANT v = Text(u"17");
    // Source and destination are the same variant, so the text has to be read before the
    // destination is cleared.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the string is freed
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 17);

    USHORT number = 9;
    VARIANT reference = Make(VT_BYREF | VT_UI2);
    // The conversion must follow the pointer and use the 9 behind it, not the address.
    reference.puiVal = &number;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(out), u"9");
    VariantClear(&out);

    auto* thing = new CountedThing();
    VARIANT unknown = Make(VT_UNKNOWN);
    unknown.punkVal = static_cast<ITestThing*>(thing);
    ASSERT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), S_OK);
    // The object reaches IDispatch through ITestOther, while the source holds its ITestThing
    // pointer. Comparing with the cast shows that the object's real IDispatch was obtained and the
    // old pointer was not merely given a new tag.
    EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(static_cast<ITestOther*>(thing)));
    EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // The failed conversion to VT_I4 left the VT_DISPATCH reference in out, so it still has to be
    // released here, next to the one in unknown.
    VariantClear(&out);
    VariantClear(&unknown);

    VARIANT bytes = Make(VT_ARRAY | VT_UI1);
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
    EXPECT_EQ(VariantChangeType(&out, &bytes, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // A by-reference type can't be a target at all, so the error concerns the type asked for and
    // not the array in the source.
    EXPECT_EQ(VariantChangeType(&out, &bytes, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
    VariantClear(&bytes);
}

}  // namespace
