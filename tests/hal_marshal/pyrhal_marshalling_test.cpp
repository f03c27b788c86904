// Every marshalled method with every argument shape crosses to the sample
// server and comes back unchanged: texts (null, empty, long, beyond the
// BMP, odd byte lengths), every automation type in a VARIANT, arrays of
// them with their bounds, objects, by-reference buffers written back into
// the caller's referent, and every HRESULT as the callee gave it. Only
// what cannot exist as an automation value is refused before sending.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/type_info.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_com/counted_object.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using j82test::AskSampleNumber;

// A BSTR keeps its length in bytes. SysAllocStringLen counts two-byte characters and so cannot
// make a string of three bytes; this can.
BSTR Bytes(const char* bytes, UINT size) { return SysAllocStringByteLen(bytes, size); }

// The texts that must cross unchanged; null first.
std::vector<std::pair<const char*, BSTR>> TextCases()
{
    // 100000 characters are 200000 bytes. Every seventh character is replaced by one that depends
    // on its position: index 7 gets 0x4E07, index 504 gets 0x4E04. The pattern repeats only after
    // 3500 characters, so a piece that is lost or shifted by less than that shows up in the
    // comparison.
    std::u16string longText(100000, u'x');
    for (size_t i = 0; i < longText.size(); i += 7) longText[i] = static_cast<char16_t>(0x4E00 + i % 500);
    // The strings are allocated anew at each call and belong to the caller, whose loop frees them.
    // The embedded zero needs the counted allocation, since SysAllocString would stop after the
    // first letter.
    return {
        {"null", nullptr},
        {"empty", SysAllocString(u"")},
        {"plain", SysAllocString(u"<Scan Mode=\"1\"/>")},
        {"long", SysAllocStringLen(longText.data(), static_cast<UINT>(longText.size()))},
        {"beyond the BMP", SysAllocString(u"\U0001F600 \U00010437")},
        {"embedded zero", SysAllocStringLen(u"a\0b", 3)},
        {"odd byte length", Bytes("abc", 3)},
    };
}

// Stricter than the usual COM reading, in which a null BSTR equals an empty one: here null matches
// null alone. Comparing byte lengths first also catches a text cut at an embedded zero or rounded
// to whole characters.
bool SameText(BSTR a, BSTR b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return SysStringByteLen(a) == SysStringByteLen(b) && std::memcmp(a, b, SysStringByteLen(a)) == 0;
}

// Takes pairs of element count and lower bound, one for each dimension, and fills the cells with i
// * 31 + 7 modulo 256: 7, 38, 69 and so on, with 255 at index 8 and 30 at index 9. As 31 is odd,
// 256 neighbouring cells all differ, so moved bytes are noticed. The caller owns the array.
SAFEARRAY* ByteArray(std::vector<SAFEARRAYBOUND> bounds)
{
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, static_cast<UINT>(bounds.size()), bounds.data());
    // The product covers all dimensions: 3 x 2 gives 6 cells, and a dimension of 0 gives none, so
    // the fill loop does not run.
    size_t count = 1;
    for (const SAFEARRAYBOUND& b : bounds) count *= b.cElements;
    auto* data = static_cast<BYTE*>(array->pvData);
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<BYTE>(i * 31 + 7);
    return array;
}

// The bytes a value of a fixed-size type takes; 0 for the others.
size_t PlainSize(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    // SameVariant takes 0 as "no byte comparison for this type" and reports a difference. A new
    // type in VariantCases therefore needs a size here or a case of its own there.
    default: return 0;
    }
}

// Compares the fields one by one because the reserved word of a DECIMAL is not part of its value,
// and inside a VARIANT that word is the type. Equal numbers in different form count as different:
// 10 with scale 1 is not 1 with scale 0.
bool SameDecimal(const DECIMAL& a, const DECIMAL& b)
{
    return a.scale == b.scale && a.sign == b.sign && a.Hi32 == b.Hi32 && a.Lo64 == b.Lo64;
}

// Declared ahead because the comparison is recursive: a variant may hold an array whose elements
// are variants again.
bool SameVariant(const VARIANT& a, const VARIANT& b);

// Both pointers address the cell inside the array's data, not the value itself, so strings and
// interfaces are reached through one more dereference.
bool SameElement(VARTYPE type, const BYTE* a, const BYTE* b)
{
    switch (type) {
    case VT_BSTR: return SameText(*reinterpret_cast<const BSTR*>(a), *reinterpret_cast<const BSTR*>(b));
    case VT_VARIANT: return SameVariant(*reinterpret_cast<const VARIANT*>(a), *reinterpret_cast<const VARIANT*>(b));
    case VT_DECIMAL: return SameDecimal(*reinterpret_cast<const DECIMAL*>(a), *reinterpret_cast<const DECIMAL*>(b));
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // Objects come back as references, not as the same pointer.
        return (*reinterpret_cast<IUnknown* const*>(a) == nullptr) ==
               (*reinterpret_cast<IUnknown* const*>(b) == nullptr);
    default: return std::memcmp(a, b, PlainSize(type)) == 0;
    }
}

// Checks the shape before touching the data. The element sizes must agree because the loop below
// steps through both arrays with the size of the first.
bool SameArray(SAFEARRAY* a, SAFEARRAY* b, VARTYPE element)
{
    if (a == nullptr || b == nullptr) return a == b;
    if (SafeArrayGetDim(a) != SafeArrayGetDim(b) || a->cbElements != b->cbElements ||
        (a->fFeatures & FADF_FIXEDSIZE) != (b->fFeatures & FADF_FIXEDSIZE)) {
        return false;
    }
    size_t count = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(a); ++d) {
        LONG la = 0, lb = 0, ua = 0, ub = 0;
        SafeArrayGetLBound(a, d, &la);
        SafeArrayGetLBound(b, d, &lb);
        SafeArrayGetUBound(a, d, &ua);
        SafeArrayGetUBound(b, d, &ub);
        if (la != lb || ua != ub) return false;
        // Upper bounds are inclusive: 4 elements from -3 end at 0, and 0 - (-3) + 1 is 4. An empty
        // dimension from 0 ends at -1 and gives 0.
        count *= static_cast<size_t>(ua - la + 1);
    }
    // Once the bounds agree in each dimension, both arrays store their cells in the same order, so
    // one flat index serves for any number of dimensions.
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * a->cbElements;
        if (!SameElement(element, static_cast<const BYTE*>(a->pvData) + at, static_cast<const BYTE*>(b->pvData) + at))
            return false;
    }
    return true;
}

// The types must be equal before a member of the union is read; after that a's type decides for
// both. Arrays are handled first because their element type sits in the low bits, under the array
// flag.
bool SameVariant(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt) return false;
    if ((a.vt & VT_ARRAY) != 0) return SameArray(a.parray, b.parray, a.vt & VT_TYPEMASK);
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: return SameText(a.bstrVal, b.bstrVal);
    case VT_DECIMAL: return SameDecimal(a.decVal, b.decVal);
    case VT_UNKNOWN:
    // A returned object is a proxy with an address of its own, so the comparison can go no further
    // than null against not null.
    case VT_DISPATCH: return (a.punkVal == nullptr) == (b.punkVal == nullptr);
    // Compares just the bytes the type uses; the rest of the union means nothing for a narrow
    // type. Going by bytes also tells -0.0 from 0.0, which == would call equal.
    default: return PlainSize(a.vt) != 0 && std::memcmp(&a.llVal, &b.llVal, PlainSize(a.vt)) == 0;
    }
}

// The items are stored as raw copies, without AddRef or a new string, so the array takes over
// whatever they own and destroying it frees them. T must have the size of an element of the given
// type, and there must be no more items than cells.
template <class T>
SAFEARRAY* ArrayOf(VARTYPE type, std::vector<SAFEARRAYBOUND> bounds, std::vector<T> items)
{
    SAFEARRAY* array = SafeArrayCreate(type, static_cast<UINT>(bounds.size()), bounds.data());
    for (size_t i = 0; i < items.size(); ++i) static_cast<T*>(array->pvData)[i] = items[i];
    return array;
}

// Writes all 64 bits of the union. Windows is little-endian, so a narrower member reads the low
// part: 42 with VT_I4 is 42 in lVal. Zero also serves as a null pointer or as 0.0 before the real
// member is set.
VARIANT Value(VARTYPE vt, LONGLONG bits)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = bits;
    return v;
}

VARIANT Text(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// The number is high * 2^64 + low, divided by 10^scale: scale 2 and low 12345 give 123.45.
// Starting from zeros leaves the reserved word at 0, which is why a VARIANT's type has to be set
// afterwards.
DECIMAL Decimal(BYTE scale, BYTE sign, ULONG high, ULONGLONG low)
{
    DECIMAL d{};
    d.scale = scale;
    d.sign = sign;
    d.Hi32 = high;
    d.Lo64 = low;
    return d;
}

struct VariantCase {
    const char* name;
    // Expects a VARIANT that VariantInit has just emptied, since it overwrites without freeing.
    // What it puts there belongs to the caller, who clears it.
    std::function<void(VARIANT&)> fill;
};

// Every automation type by value, and arrays of them.
std::vector<VariantCase> VariantCases()
{
    return {
        {"VT_EMPTY", [](VARIANT&) {}},
        {"VT_NULL", [](VARIANT& v) { v.vt = VT_NULL; }},
        {"VT_I1", [](VARIANT& v) { v.vt = VT_I1, v.cVal = -128; }},
        {"VT_UI1", [](VARIANT& v) { v.vt = VT_UI1, v.bVal = 0xFE; }},
        {"VT_I2", [](VARIANT& v) { v.vt = VT_I2, v.iVal = -12345; }},
        {"VT_UI2", [](VARIANT& v) { v.vt = VT_UI2, v.uiVal = 0xFEDC; }},
        {"VT_I4", [](VARIANT& v) { v.vt = VT_I4, v.lVal = -2000000000; }},
        {"VT_UI4", [](VARIANT& v) { v.vt = VT_UI4, v.ulVal = 0xFEDCBA98u; }},
        {"VT_INT", [](VARIANT& v) { v.vt = VT_INT, v.intVal = -7; }},
        {"VT_UINT", [](VARIANT& v) { v.vt = VT_UINT, v.uintVal = 0x80000001u; }},
        {"VT_I8", [](VARIANT& v) { v.vt = VT_I8, v.llVal = -0x123456789ABCDEFLL; }},
        {"VT_UI8", [](VARIANT& v) { v.vt = VT_UI8, v.ullVal = 0xFEDCBA9876543210ull; }},
        {"VT_R4", [](VARIANT& v) { v.vt = VT_R4, v.fltVal = -1.5e-30f; }},
        {"VT_R8", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 3.141592653589793; }},
        {"VT_R8 negative zero", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = -0.0; }},
        {"VT_CY", [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = -123456789; }},
        {"VT_DATE", [](VARIANT& v) { v.vt = VT_DATE, v.date = 45000.75; }},
        {"VT_DECIMAL",
         [](VARIANT& v) {
             // The DECIMAL covers the whole VARIANT, its type word included. Assigned after vt, it
             // would put 0 there and turn the value into VT_EMPTY.
             v.decVal = Decimal(28, DECIMAL_NEG, 0xFFFFFFFFu, 0x0123456789ABCDEFull);
             v.vt = VT_DECIMAL;
         }},
        {"VT_ERROR", [](VARIANT& v) { v.vt = VT_ERROR, v.scode = DISP_E_PARAMNOTFOUND; }},
        {"VT_BOOL true", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE; }},
        {"VT_BOOL false", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_FALSE; }},
        {"VT_BSTR null", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = nullptr; }},
        {"VT_BSTR empty", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(u""); }},
        {"VT_BSTR beyond the BMP", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(u"\U0001F4C4 page"); }},
        {"VT_UNKNOWN null", [](VARIANT& v) { v.vt = VT_UNKNOWN, v.punkVal = nullptr; }},
        {"VT_DISPATCH null", [](VARIANT& v) { v.vt = VT_DISPATCH, v.pdispVal = nullptr; }},
        {"bytes, null array", [](VARIANT& v) { v.vt = VT_ARRAY | VT_UI1, v.parray = nullptr; }},
        {"bytes, 5 from 0",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{5, 0}});
         }},
        {"bytes, 4 from -3",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{4, -3}});
         }},
        {"bytes, none",
         [](VARIANT& v) {
             // An array without elements still has a dimension and bounds, so it must not come
             // back as the null array of the case before.
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{0, 0}});
         }},
        {"bytes, 3 x 2 from 1 and -1",
         [](VARIANT& v) {
             // Six bytes with a different lower bound in each dimension, so swapped dimensions or
             // bounds reset to 0 would be seen.
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{3, 1}, {2, -1}});
         }},
        {"bytes, fixed size",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{16, 0}});
             // SafeArrayCreate does not set this flag, so it is added by hand; SameArray compares
             // it, and the receiving side has to restore it.
             v.parray->fFeatures |= FADF_FIXEDSIZE;
         }},
        {"bytes, 1 MiB",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{1u << 20, 0}});
         }},
        {"VT_I4 array, 3 from -1",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_I4, v.parray = ArrayOf<LONG>(VT_I4, {{3, -1}}, {-1, 0, 0x7FFFFFFF});
         }},
        {"VT_R8 array, 2 x 2",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_R8, v.parray = ArrayOf<double>(VT_R8, {{2, 0}, {2, 5}}, {0.5, -2.25, 1e300, -0.0});
         }},
        {"VT_CY array",
         [](VARIANT& v) {
             // A currency value counts ten-thousandths: 10000 is 1 and -1 is -0.0001.
             CY a{}, b{};
             a.int64 = 10000, b.int64 = -1;
             v.vt = VT_ARRAY | VT_CY, v.parray = ArrayOf<CY>(VT_CY, {{2, 0}}, {a, b});
         }},
        {"VT_DATE array",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_DATE, v.parray = ArrayOf<DATE>(VT_DATE, {{1, 0}}, {2.5});
         }},
        {"VT_BOOL array",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_BOOL,
             v.parray = ArrayOf<VARIANT_BOOL>(VT_BOOL, {{3, 0}}, {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE});
         }},
        {"VT_ERROR array",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_ERROR, v.parray = ArrayOf<SCODE>(VT_ERROR, {{2, 0}}, {S_OK, E_FAIL});
         }},
        {"VT_DECIMAL array",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_DECIMAL,
             v.parray =
                 ArrayOf<DECIMAL>(VT_DECIMAL, {{2, 0}}, {Decimal(2, 0, 0, 12345), Decimal(0, DECIMAL_NEG, 1, 0)});
         }},
        {"VT_BSTR array with null and empty",
         [](VARIANT& v) {
             // The array takes over the two strings. Null and empty sit side by side because they
             // must stay different inside an array as well.
             v.vt = VT_ARRAY | VT_BSTR,
             v.parray = ArrayOf<BSTR>(VT_BSTR, {{3, 0}}, {SysAllocString(u"one"), nullptr, SysAllocString(u"")});
         }},
        {"VT_UNKNOWN array of nulls",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UNKNOWN, v.parray = ArrayOf<IUnknown*>(VT_UNKNOWN, {{2, 0}}, {nullptr, nullptr});
         }},
        {"VT_VARIANT array, mixed and nested",
         [](VARIANT& v) {
             // Builds a 3 x 2 array of six variants, among them a byte array and another variant
             // array. The locals are copied raw into the cells and are not cleared here: their
             // contents now belong to the outer array.
             VARIANT bytes;
             VariantInit(&bytes);
             bytes.vt = VT_ARRAY | VT_UI1, bytes.parray = ByteArray({{3, 0}});
             VARIANT decimal;
             VariantInit(&decimal);
             decimal.decVal = Decimal(4, 0, 0, 99), decimal.vt = VT_DECIMAL;
             VARIANT inner;
             VariantInit(&inner);
             inner.vt = VT_ARRAY | VT_VARIANT;
             inner.parray = ArrayOf<VARIANT>(VT_VARIANT, {{1, 0}}, {Text(u"deeper")});
             v.vt = VT_ARRAY | VT_VARIANT;
             v.parray = ArrayOf<VARIANT>(VT_VARIANT, {{3, 0}, {2, 1}},
                                         {Value(VT_I4, 42), Text(u"text"), bytes, decimal, Value(VT_EMPTY, 0), inner});
         }},
    };
}

// Takes the HAL object from the sample server after the base's own set-up. The sample's answers
// are simple echoes and swaps, so a changed value points at the crossing and not at the callee.
class LocalServerMarshalling : public j82test::SampleServerTest {
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        m_hal = CreateHal();
        ASSERT_TRUE(m_hal);
    }
    CComPtr<IPYRHAL> m_hal;
};

TEST_F(LocalServerMarshalling, ControlTextsCrossUnchanged)
{
    for (auto& [name, text] : TextCases()) {
        SCOPED_TRACE(name);
        // An out parameter is overwritten without a look at its old value. The call neither reads
        // nor frees this string, so a second pointer is kept to free it afterwards.
        BSTR out = SysAllocString(u"left by the caller: an out value, not freed by the call");
        BSTR callersOwn = out;
        VARIANT in;
        VARIANT back;
        VariantInit(&in);
        VariantInit(&back);
        // Code 1 makes the sample hand the incoming text back and return the code itself, so the
        // expected result is 1 and not S_OK.
        EXPECT_EQ(m_hal->Control(1, text, &out, &in, &back), 1);
        EXPECT_TRUE(SameText(out, text));
        SysFreeString(out);
        SysFreeString(callersOwn);
        SysFreeString(text);
    }
}

TEST_F(LocalServerMarshalling, ControlBuffersOfEachTypeCrossAndAreWrittenBack)
{
    for (const VariantCase& c : VariantCases()) {
        SCOPED_TRACE(c.name);
        VARIANT sent;
        VariantInit(&sent);
        c.fill(sent);
        VARIANT in;
        VariantInit(&in);
        // The call replaces the contents of its buffers, so a deep copy is sent and the original
        // is kept for the comparison.
        ASSERT_EQ(VariantCopy(&in, &sent), S_OK);
        VARIANT out;
        VariantInit(&out);
        // Gives the swap something to bring back: after the call this 99 must be in the first
        // buffer, which proves that both buffers travel in both directions.
        out.vt = VT_I4;
        out.lVal = 99;
        BSTR text = nullptr;
        // The sample swaps its buffers: both are in/out.
        EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
        EXPECT_TRUE(SameVariant(out, sent));
        EXPECT_EQ(in.vt, VT_I4);
        EXPECT_EQ(in.lVal, 99);
        EXPECT_EQ(text, nullptr);
        // After the swap the first buffer holds the plain number and the second the returned
        // value. Together with the original there are three separate owners, each cleared once.
        VariantClear(&in);
        VariantClear(&out);
        VariantClear(&sent);
    }
}

TEST_F(LocalServerMarshalling, NullArgumentsStayNull)
{
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_I4;
    // The sample returns the code or time-out it was given, so 170 and 12 show that the call
    // arrived and that a null pointer was not turned into a failure on the way.
    EXPECT_EQ(m_hal->Control(170, nullptr, nullptr, &in, nullptr), 170);
    EXPECT_EQ(m_hal->Control(12, nullptr, nullptr, nullptr, nullptr), 12);
    EXPECT_EQ(m_hal->LockScanner(5, nullptr, 170), 170);
    EXPECT_EQ(m_hal->UnlockScanner(nullptr), 12);
}

TEST_F(LocalServerMarshalling, EveryResultComesBackAsTheCalleeGaveIt)
{
    // Covers success codes other than S_OK, the largest positive value and the smallest negative
    // one. A proxy that reduced results to success or failure would lose 12 and 170.
    const HRESULT results[] = {
        S_OK, S_FALSE, 12, 170, 0x7FFFFFFF, E_FAIL, E_INVALIDARG, E_UNEXPECTED, static_cast<HRESULT>(0x80000000u)};
    for (HRESULT hr : results) {
        SCOPED_TRACE(hr);
        BSTR text = nullptr;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        EXPECT_EQ(m_hal->Control(hr, nullptr, &text, &in, &out), hr);
        LONG status = 0;
        // The sample stores the process id plus one: -7 becomes -6. It is checked for the failing
        // results too, so an out value must come back even when the method reports an error.
        EXPECT_EQ(m_hal->LockScanner(-7, &status, static_cast<DWORD>(hr)), hr);
        EXPECT_EQ(status, -6);
        EXPECT_EQ(m_hal->Read(nullptr, nullptr, hr), hr);
    }
    LONG status = 0;
    // Here the sample has no argument to echo and answers with fixed values.
    EXPECT_EQ(m_hal->UnlockScanner(&status), 12);
    EXPECT_EQ(status, 77);
}

TEST_F(LocalServerMarshalling, ReadTextsCrossUnchanged)
{
    for (auto& [name, text] : TextCases()) {
        SCOPED_TRACE(name);
        BSTR metadata = SysAllocString(u"J82Meta\U0001F600");
        // Read has no out parameter that could show what arrived. The sample remembers both names,
        // and the Control call below fetches them: the first as the text, the second in the output
        // buffer.
        EXPECT_EQ(m_hal->Read(text, metadata, 3), 3);
        BSTR raster = nullptr;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        EXPECT_EQ(m_hal->Control(kSampleLastRead, nullptr, &raster, &in, &out), S_OK);
        EXPECT_TRUE(SameText(raster, text));
        // Stops the test before a member of the union is read as a string that it may not be.
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_TRUE(SameText(out.bstrVal, metadata));
        VariantClear(&out);
        SysFreeString(raster);
        SysFreeString(metadata);
        SysFreeString(text);
    }
}

// A by-reference buffer: the callee works on its own copy of the value, and
// what comes back lands in the caller's referent when the caller's buffer
// refers to the same type, else in place of the caller's buffer, by value.
TEST_F(LocalServerMarshalling, ByReferenceBuffersComeBackIntoTheCallersReferent)
{
    // Swapped by the sample: each referent receives the other's value.
    LONG first = 11;
    LONG second = 22;
    VARIANT in;
    VARIANT out;
    VariantInit(&in);
    VariantInit(&out);
    // With both buffers referring to a LONG, the swap changes the numbers and leaves the pointers
    // alone: first goes from 11 to 22 and second from 22 to 11, while plVal still addresses the
    // same variables.
    in.vt = VT_BYREF | VT_I4, in.plVal = &first;
    out.vt = VT_BYREF | VT_I4, out.plVal = &second;
    BSTR text = nullptr;
    EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
    EXPECT_EQ(in.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(in.plVal, &first);
    EXPECT_EQ(out.plVal, &second);
    EXPECT_EQ(first, 22);
    EXPECT_EQ(second, 11);

    // Strings and variants: the old values are freed, the new ones owned by
    // the caller (the sanitizer sees a leak or a double free).
    BSTR one = SysAllocString(u"one");
    BSTR two = SysAllocString(u"two");
    in.vt = VT_BYREF | VT_BSTR, in.pbstrVal = &one;
    out.vt = VT_BYREF | VT_BSTR, out.pbstrVal = &two;
    EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
    EXPECT_EQ(std::u16string(one), u"two");
    EXPECT_EQ(std::u16string(two), u"one");
    // The variables now hold the strings that came back, and the old ones were freed by the call.
    // Freeing each variable once balances everything.
    SysFreeString(one);
    SysFreeString(two);
    // Value takes integer bits, so the double is written into its member afterwards.
    VARIANT held[2] = {Text(u"held text"), Value(VT_R8, 0)};
    held[1].dblVal = 2.5;
    in.vt = VT_BYREF | VT_VARIANT, in.pvarVal = &held[0];
    out.vt = VT_BYREF | VT_VARIANT, out.pvarVal = &held[1];
    EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
    ASSERT_EQ(held[0].vt, VT_R8);
    EXPECT_EQ(held[0].dblVal, 2.5);
    ASSERT_EQ(held[1].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(held[1].bstrVal), u"held text");
    // The text has moved to the second element. The first now holds a double, which owns nothing,
    // and needs no clearing.
    VariantClear(&held[1]);

    // A callee that changes the value in place.
    LONG number = 21;
    in.vt = VT_BYREF | VT_I4, in.plVal = &number;
    // Drops the reference to the element cleared above; left in place, the next call would send it
    // again. VariantInit frees nothing, and a reference owns nothing that would need it.
    VariantInit(&out);
    // The sample doubles what the reference points at: 21 becomes 42, and the string ab becomes
    // abab. The longer string needs a new allocation, so the pointer in the caller's variable may
    // change too.
    EXPECT_EQ(m_hal->Control(kSampleChangeReferent, nullptr, &text, &in, &out), S_OK);
    EXPECT_EQ(number, 42);
    BSTR word = SysAllocString(u"ab");
    in.vt = VT_BYREF | VT_BSTR, in.pbstrVal = &word;
    EXPECT_EQ(m_hal->Control(kSampleChangeReferent, nullptr, &text, &in, &out), S_OK);
    EXPECT_EQ(std::u16string(word), u"abab");
    SysFreeString(word);
    // The type inside the referent changes from text to double. That is allowed because the
    // reference is to a VARIANT, which can hold either; the old text is freed in the call.
    VARIANT inner = Text(u"replaced");
    in.vt = VT_BYREF | VT_VARIANT, in.pvarVal = &inner;
    EXPECT_EQ(m_hal->Control(kSampleChangeReferent, nullptr, &text, &in, &out), S_OK);
    ASSERT_EQ(inner.vt, VT_R8);
    EXPECT_EQ(inner.dblVal, 0.25);

    // Referents of different types: each buffer takes the other's value by
    // value, and the caller's referents are left as they were.
    first = 5;
    BSTR kept = SysAllocString(u"kept");
    // A LONG cannot hold a string, so the returned values replace the buffers themselves: in
    // becomes a plain VT_BSTR and out a plain VT_I4 with 5, while first and kept stay untouched.
    in.vt = VT_BYREF | VT_I4, in.plVal = &first;
    out.vt = VT_BYREF | VT_BSTR, out.pbstrVal = &kept;
    EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
    ASSERT_EQ(in.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(in.bstrVal), u"kept");
    ASSERT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 5);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(std::u16string(kept), u"kept");
    // The buffer now owns a string of its own with the same text as kept, so both are freed.
    VariantClear(&in);
    SysFreeString(kept);
}

// Objects in buffers stay with their process: the callee gets a reference
// that reaches the caller's object, and so does what comes back.
TEST_F(LocalServerMarshalling, ObjectsInBuffersCrossAsReferences)
{
    // Counts the living test objects. It is declared outside the block so that it outlives them
    // and can still be read after the last local reference is gone.
    std::atomic<int> alive{0};
    {
        CComPtr<IUnknown> thing;
        // Attach takes over the reference the new object starts with. A plain assignment would add
        // another, and the count could not reach 0.
        thing.Attach(static_cast<ITestThing*>(new CountedThing(&alive)));
        CComPtr<IDispatch> dispatch;
        ASSERT_EQ(thing->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
        for (VARTYPE vt : {VARTYPE(VT_UNKNOWN), VARTYPE(VT_DISPATCH), VARTYPE(VT_ARRAY | VT_UNKNOWN),
                           VARTYPE(VT_ARRAY | VT_DISPATCH)}) {
            SCOPED_TRACE(vt);
            VARIANT in;
            VARIANT out;
            VariantInit(&in);
            VariantInit(&out);
            IUnknown* object = vt == VT_UNKNOWN || vt == (VT_ARRAY | VT_UNKNOWN) ? thing.p : dispatch.p;
            // The VARIANT owns the reference it carries and gives it up when its content is
            // replaced, so it needs one besides that of the smart pointer.
            object->AddRef();
            in.vt = vt;
            if ((vt & VT_ARRAY) != 0) {
                // The object goes into the second cell behind a null, so the result shows that
                // positions are kept and that a null element stays null.
                in.parray = ArrayOf<IUnknown*>(vt & VT_TYPEMASK, {{2, 0}}, {nullptr, object});
            } else {
                in.punkVal = object;
            }
            BSTR text = nullptr;
            ASSERT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
            ASSERT_EQ(out.vt, vt);
            // For the two array types this reads the array pointer as an interface, as both share
            // the union; it is replaced below before it is used.
            IUnknown* back = out.punkVal;
            if ((vt & VT_ARRAY) != 0) {
                ASSERT_NE(out.parray, nullptr);
                EXPECT_EQ(static_cast<IUnknown**>(out.parray->pvData)[0], nullptr);
                back = static_cast<IUnknown**>(out.parray->pvData)[1];
            }
            ASSERT_NE(back, nullptr);
            EXPECT_NE(back, object);  // a proxy, not the caller's pointer
            // The caller's object answers through it.
            CComPtr<ITestOther> other;
            // The caller's object does not have this interface, so the refusal must be its own
            // answer, and the IDispatch query after it must succeed.
            EXPECT_EQ(back->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&other.p)), E_NOINTERFACE);
            CComPtr<IDispatch> again;
            EXPECT_EQ(back->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&again.p)), S_OK);
            // Releases the proxy or the array of them. The input buffer needs no clearing: the
            // swap left it with the empty value of the output.
            VariantClear(&out);
        }
    }
    // Every reference given out comes back.
    // (Their releases come back to this apartment: serve its messages.)
    for (int i = 0; i < 1000 && alive.load() != 0; ++i) {
        // Calls into a single-threaded apartment arrive as window messages, so sleeping without
        // dispatching would leave the releases undelivered. With 1000 rounds of at most 10 ms the
        // wait ends after about ten seconds, and a leaked reference then fails the check below.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    EXPECT_EQ(alive.load(), 0);
}

// Only what cannot exist as an automation value is refused, before the call
// leaves; a callee that leaves a reference to its own memory gets the
// buffer back empty.
TEST_F(LocalServerMarshalling, WhatCannotCrossIsRefusedBeforeAnythingIsSent)
{
    LONG number = 1;
    VARIANT byrefInside;
    VariantInit(&byrefInside);
    byrefInside.vt = VT_BYREF | VT_I4, byrefInside.plVal = &number;
    // Eight values, each tried as input and as output. They agree in having a type tag that does
    // not fit the content, a reference where none is allowed, or too deep a nesting.
    const std::pair<const char*, std::function<void(VARIANT&)>> refused[] = {
        {"an unknown type", [](VARIANT& v) { v.vt = 0x0FFF; }},
        {"VT_BYREF | VT_EMPTY", [](VARIANT& v) { v.vt = VT_BYREF | VT_EMPTY; }},
        {"a null reference", [](VARIANT& v) { v.vt = VT_BYREF | VT_I4, v.plVal = nullptr; }},
        {"a byte array called a string array",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_BSTR, v.parray = ByteArray({{8, 0}});
         }},
        {"doubles called strings",
         [](VARIANT& v) {
             // On a 64-bit system a double is as wide as a string pointer, so the element size
             // does not reveal the wrong label; the array's own element type has to be compared.
             v.vt = VT_ARRAY | VT_BSTR, v.parray = ArrayOf<double>(VT_R8, {{1, 0}}, {1.0});
         }},
        {"a reference behind a reference", [&](VARIANT& v) { v.vt = VT_BYREF | VT_VARIANT, v.pvarVal = &byrefInside; }},
        {"a reference inside an array",
         [&](VARIANT& v) {
             v.vt = VT_ARRAY | VT_VARIANT, v.parray = ArrayOf<VARIANT>(VT_VARIANT, {{1, 0}}, {byrefInside});
         }},
        {"nesting past the bound",
         [](VARIANT& v) {
             // Wraps a number in twelve arrays, one inside the other. The two levels used in
             // VariantCases cross, so the bound lies somewhere between.
             VARIANT level = Value(VT_I4, 1);
             for (int i = 0; i < 12; ++i) {
                 VARIANT outer;
                 VariantInit(&outer);
                 outer.vt = VT_ARRAY | VT_VARIANT;
                 outer.parray = ArrayOf<VARIANT>(VT_VARIANT, {{1, 0}}, {level});
                 level = outer;
             }
             v = level;
         }},
    };
    // Taken before the refused calls, so that the difference at the end shows whether one of them
    // reached the server.
    const LONG before = AskSampleNumber(m_hal, kSampleControlCount);
    for (const auto& [name, fill] : refused) {
        SCOPED_TRACE(name);
        for (bool asInput : {true, false}) {
            VARIANT bad;
            VariantInit(&bad);
            fill(bad);
            VARIANT fine;
            VariantInit(&fine);
            BSTR text = nullptr;
            EXPECT_EQ(m_hal->Control(0, nullptr, &text, asInput ? &bad : &fine, asInput ? &fine : &bad),
                      DISP_E_BADVARTYPE);
            // A mislabelled array is destroyed as what it is.
            if ((bad.vt & VT_ARRAY) != 0) SafeArrayDestroy(bad.parray);
        }
    }
    // The second question is itself a Control call and accounts for the 1. The sixteen refused
    // calls must add nothing, which proves that they were stopped on the caller's side.
    EXPECT_EQ(AskSampleNumber(m_hal, kSampleControlCount), before + 1);

    // The same rule in the other direction: the sample leaves a bad type in its output, and the
    // caller gets the error together with an empty buffer that it can clear as usual.
    HRESULT hr = S_OK;
    VARIANT back = j82test::AskSample(m_hal, kSampleBadOutType, &hr);
    EXPECT_EQ(hr, DISP_E_BADVARTYPE);
    EXPECT_EQ(back.vt, VT_EMPTY);
}

TEST_F(LocalServerMarshalling, QueryInterfaceCrosses)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(m_hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
    EXPECT_TRUE(container);
    // Starts as a value that is not null, so the check below proves that a failed query clears the
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_hal->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);  // the object has none
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_hal->QueryInterface(IID_ITestThing, &object), E_NOINTERFACE);  // cannot cross at all
    CComPtr<IPYRHAL> fromContainer;
    EXPECT_EQ(container->QueryInterface(IID_IPYRHAL, reinterpret_cast<void**>(&fromContainer.p)), S_OK);
    // Both pointers were obtained by query from the one object, so the server must still count a
    // single object and not one for each interface.
    EXPECT_EQ(AskSampleNumber(fromContainer, kSampleLiveObjects), 1);
}

// A late-bound caller reaches Control by name across processes: the names
// and the call travel, the server's IDispatch answers over the HAL
// interface's type information, and the by-reference arguments come back.
TEST_F(LocalServerMarshalling, ALateBoundCallReachesControlByName)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_hal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info.p), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name), u"IPYRHAL");
    SysFreeString(name);

    OLECHAR control[] = u"control";  // names compare without case
    // Names are kept in arrays because GetIDsOfNames takes pointers to characters that are not
    // const.
    OLECHAR bufOut[] = u"pvBufOut";
    OLECHAR nothing[] = u"NoSuchMember";
    // The first name is the member and those after it are its parameters. A parameter's id is its
    // position counted from 0, so pvBufOut, the fifth, gets 4.
    LPOLESTR names[] = {control, bufOut};
    DISPID ids[2] = {};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[1], 4);
    LPOLESTR unknown[] = {nothing};
    DISPID none = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, &none), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(none, DISPID_UNKNOWN);

    // Control(lCC, strXMLIn, strXMLOut, pvBufIn, pvBufOut), the last first.
    // The sample copies the text and swaps the buffers; the code may come
    // as text, converted to the parameter's type.
    BSTR textOut = nullptr;
    VARIANT bufferIn = Text(u"into the call");
    VARIANT bufferOut = Value(VT_I4, 0);
    bufferOut.lVal = 77;
    VARIANT args[5];
    for (VARIANT& a : args) VariantInit(&a);
    // The arguments are in reverse order: args[4] is lCC and args[0] is pvBufOut. The text 1 has
    // to become the number 1, which the sample returns; that is why S_FALSE is expected below.
    args[4] = Text(u"1");
    args[3] = Text(u"<In/>");
    // The out text and both buffers are passed by reference, so results land directly in the three
    // local variables and not in the argument array.
    args[2].vt = VT_BYREF | VT_BSTR, args[2].pbstrVal = &textOut;
    args[1].vt = VT_BYREF | VT_VARIANT, args[1].pvarVal = &bufferIn;
    args[0].vt = VT_BYREF | VT_VARIANT, args[0].pvarVal = &bufferOut;
    DISPPARAMS params{args, nullptr, 5, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argumentError = 99;
    // The HAL's own success code (the code itself) comes back as it is.
    EXPECT_EQ(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &argumentError),
              S_FALSE);
    ASSERT_NE(textOut, nullptr);
    EXPECT_EQ(std::u16string(textOut), u"<In/>");
    ASSERT_EQ(bufferIn.vt, VT_I4);
    EXPECT_EQ(bufferIn.lVal, 77);
    ASSERT_EQ(bufferOut.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(bufferOut.bstrVal), u"into the call");
    EXPECT_EQ(result.vt, VT_EMPTY);  // no retval parameter
    // The next call writes to the same variable as an out value without freeing what is there, so
    // the string is released and the pointer reset first.
    SysFreeString(textOut);
    textOut = nullptr;

    // A failure of the method is an exception with its HRESULT.
    VariantClear(&args[4]);
    // The code argument held an allocated text, so it is cleared before the number replaces it.
    // The sample returns its code, so E_INVALIDARG makes the method fail.
    args[4] = Value(VT_I4, 0);
    args[4].lVal = E_INVALIDARG;
    EXPECT_EQ(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    SysFreeString(textOut);
    textOut = nullptr;

    // The callee's checks: an out parameter not passed by reference, the
    // wrong number of arguments, a member that is not there, an interface
    // the type information is not for.
    VARIANT plain = args[2];
    // Overwriting the argument loses nothing: the copy keeps the reference to textOut, which is
    // put back after this check.
    args[2] = Value(VT_I4, 0);
    EXPECT_EQ(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argumentError),
              DISP_E_TYPEMISMATCH);
    // The index counts in the reversed array: 2 is strXMLOut, the third of five from either end.
    EXPECT_EQ(argumentError, 2u);
    args[2] = plain;
    // Counts just args[0] to args[3], so lCC, the first parameter, which sits last in the array,
    // is the one left out.
    DISPPARAMS tooFew{args, nullptr, 4, 0};
    EXPECT_EQ(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &tooFew, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(dispatch->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // This Invoke parameter is reserved and has to be IID_NULL; even the interface's own id is
    // refused.
    EXPECT_EQ(dispatch->Invoke(ids[0], IID_IPYRHAL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // LockScanner(lPID, lpStatus, dwTimeout): the sample answers the time-out
    // and stores lPID + 1.
    OLECHAR lock[] = u"LockScanner";
    LPOLESTR lockName[] = {lock};
    DISPID lockId = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, lockName, 1, 0, &lockId), S_OK);
    LONG status = 0;
    VARIANT lockArgs[3];
    // Again the last parameter comes first: the process id is in [2], the reference to status in
    // [1] and the time-out in [0]. The sample returns 170 and stores 41 + 1 = 42.
    lockArgs[2] = Value(VT_I4, 41);
    lockArgs[1] = Value(VT_BYREF | VT_I4, 0);
    lockArgs[1].plVal = &status;
    lockArgs[0] = Value(VT_UI4, 170);
    DISPPARAMS lockParams{lockArgs, nullptr, 3, 0};
    EXPECT_EQ(dispatch->Invoke(lockId, IID_NULL, 0, DISPATCH_METHOD, &lockParams, nullptr, nullptr, nullptr), 170);
    EXPECT_EQ(status, 42);
    // These three may own strings. The other arguments are a number and references to locals,
    // which need no clearing.
    VariantClear(&bufferIn);
    VariantClear(&bufferOut);
    VariantClear(&args[3]);
}

}  // namespace
