// Every marshalled method with every argument shape crosses to the sample
// server and comes back unchanged: texts (null, empty, long, beyond the
// BMP, odd byte lengths), each VARIANT type that travels, byte arrays with
// their bounds, in/out buffers written back, and every HRESULT as the
// callee gave it. Types that cannot travel are refused before sending.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using j82test::AskSampleNumber;

// The size counts bytes, not characters, so 3 gives a BSTR that ends halfway through its second
// character. SysStringLen would report that as 1, so such texts have to be compared by byte
// length.
BSTR Bytes(const char* bytes, UINT size) { return SysAllocStringByteLen(bytes, size); }

// The texts that must cross unchanged; null first.
std::vector<std::pair<const char*, BSTR>> TextCases()
{
    // 100000 characters take 200000 bytes. Every seventh one is replaced by a character from
    // 0x4E00 to 0x4FF3, so the high bytes are not all zero and a narrowed or shifted copy would
    // show.
    std::u16string longText(100000, u'x');
    for (size_t i = 0; i < longText.size(); i += 7) longText[i] = static_cast<char16_t>(0x4E00 + i % 500);
    // The caller owns each BSTR and frees it once its case has run. The text with a zero inside
    // needs the explicit length 3, because SysAllocString would stop after the "a".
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

// Tells null from empty, although SysStringByteLen gives 0 for both: a null matches nothing but
// another null. Counting bytes also covers embedded zeros and a trailing half character.
bool SameText(BSTR a, BSTR b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return SysStringByteLen(a) == SysStringByteLen(b) && std::memcmp(a, b, SysStringByteLen(a)) == 0;
}

// Each bound is an element count followed by a lower bound. The number of bytes to fill is the
// product of the counts, so {3, 1} and {2, -1} give 6 bytes, and a count of 0 leaves nothing to
// write. The contents run 7, 38, 69 and so on, modulo 256; as 31 is odd, 256 bytes pass before the
// pattern repeats.
SAFEARRAY* ByteArray(std::vector<SAFEARRAYBOUND> bounds)
{
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, static_cast<UINT>(bounds.size()), bounds.data());
    size_t count = 1;
    for (const SAFEARRAYBOUND& b : bounds) count *= b.cElements;
    auto* data = static_cast<BYTE*>(array->pvData);
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<BYTE>(i * 31 + 7);
    return array;
}

bool SameArray(SAFEARRAY* a, SAFEARRAY* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    if (SafeArrayGetDim(a) != SafeArrayGetDim(b) || a->cbElements != b->cbElements) return false;
    size_t count = 1;
    // SAFEARRAY dimensions are numbered from 1 and their upper bounds are inclusive. Four elements
    // from -3 span -3 to 0, and 0 - (-3) + 1 = 4; an empty dimension from 0 has the upper bound
    // -1, which makes the count 0.
    for (UINT d = 1; d <= SafeArrayGetDim(a); ++d) {
        LONG la = 0, lb = 0, ua = 0, ub = 0;
        SafeArrayGetLBound(a, d, &la);
        SafeArrayGetLBound(b, d, &lb);
        SafeArrayGetUBound(a, d, &ua);
        SafeArrayGetUBound(b, d, &ub);
        if (la != lb || ua != ub) return false;
        count *= static_cast<size_t>(ua - la + 1);
    }
    // The count is in elements and serves as a byte length because SameVariant passes arrays of
    // VT_UI1 alone. A wider element type would need it multiplied by cbElements.
    return count == 0 || std::memcmp(a->pvData, b->pvData, count) == 0;
}

bool SameVariant(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_UI4: return a.ulVal == b.ulVal;
    case VT_I8: return a.llVal == b.llVal;
    case VT_BSTR: return SameText(a.bstrVal, b.bstrVal);
    case VT_ARRAY | VT_UI1: return SameArray(a.parray, b.parray);
    // A type without a branch above compares as different even from itself, so a new entry in
    // VariantCases needs its own branch here.
    default: return false;
    }
}

struct VariantCase {
    const char* name;
    // Expects a VARIANT already initialised, as the VT_EMPTY case writes nothing. Whatever it
    // allocates belongs to that VARIANT, whose holder has to clear it.
    std::function<void(VARIANT&)> fill;
};

std::vector<VariantCase> VariantCases()
{
    return {
        {"VT_EMPTY", [](VARIANT&) {}},
        {"VT_NULL", [](VARIANT& v) { v.vt = VT_NULL; }},
        {"VT_I2", [](VARIANT& v) { v.vt = VT_I2, v.iVal = -12345; }},
        {"VT_I4", [](VARIANT& v) { v.vt = VT_I4, v.lVal = -2000000000; }},
        {"VT_UI4", [](VARIANT& v) { v.vt = VT_UI4, v.ulVal = 0xFEDCBA98u; }},
        {"VT_I8", [](VARIANT& v) { v.vt = VT_I8, v.llVal = -0x123456789ABCDEFLL; }},
        {"VT_BOOL true", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE; }},
        {"VT_BOOL false", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_FALSE; }},
        {"VT_BSTR null", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = nullptr; }},
        {"VT_BSTR empty", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(u""); }},
        {"VT_BSTR beyond the BMP", [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(u"\U0001F4C4 page"); }},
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
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{0, 0}});
         }},
        {"bytes, 3 x 2 from 1 and -1",
         [](VARIANT& v) {
             // The two dimensions differ in both length and lower bound, so bounds that came back
             // in swapped order would fail SameArray.
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{3, 1}, {2, -1}});
         }},
        {"bytes, 1 MiB",
         [](VARIANT& v) {
             v.vt = VT_ARRAY | VT_UI1, v.parray = ByteArray({{1u << 20, 0}});
         }},
    };
}

class LocalServerMarshalling : public j82test::SampleServerTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the object is created. If the assertion below fails,
        // GoogleTest skips the test body, so the tests can use m_hal without checking it.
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
        BSTR out = SysAllocString(u"left by the caller: an out value, not freed by the call");
        // The call overwrites the out pointer without freeing what it held, so this second pointer
        // is what keeps the caller's string reachable. It is freed separately below; a call that
        // freed it too would make that a double free.
        BSTR callersOwn = out;
        VARIANT in;
        VARIANT back;
        VariantInit(&in);
        VariantInit(&back);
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
        // A deep copy, so the call can replace the contents of the buffer while the original stays
        // intact for the comparison. The two share no string or array, and each is cleared on its
        // own.
        ASSERT_EQ(VariantCopy(&in, &sent), S_OK);
        VARIANT out;
        VariantInit(&out);
        // A marker unlike any of the cases: after the swap it has to turn up in the other buffer,
        // which shows that the input is written back as well.
        out.vt = VT_I4;
        out.lVal = 99;
        BSTR text = nullptr;
        // The sample swaps its buffers: both are in/out.
        EXPECT_EQ(m_hal->Control(0, nullptr, &text, &in, &out), S_OK);
        EXPECT_TRUE(SameVariant(out, sent));
        EXPECT_EQ(in.vt, VT_I4);
        EXPECT_EQ(in.lVal, 99);
        EXPECT_EQ(text, nullptr);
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
    EXPECT_EQ(m_hal->Control(170, nullptr, nullptr, &in, nullptr), 170);
    EXPECT_EQ(m_hal->Control(12, nullptr, nullptr, nullptr, nullptr), 12);
    // LockScanner returns its third argument as the result, so 170 shows that the call was carried
    // out even with nowhere to put the status.
    EXPECT_EQ(m_hal->LockScanner(5, nullptr, 170), 170);
    EXPECT_EQ(m_hal->UnlockScanner(nullptr), 12);
}

TEST_F(LocalServerMarshalling, EveryResultComesBackAsTheCalleeGaveIt)
{
    // Success codes other than S_OK have to survive as well as failures. The range runs to both
    // edges of the sign bit: 0x7FFFFFFF is the largest success code and 0x80000000 has nothing but
    // the failure bit set.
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
        EXPECT_EQ(m_hal->LockScanner(-7, &status, static_cast<DWORD>(hr)), hr);
        // The status is the first argument plus one, so -7 gives -6. It is expected with the
        // failing results too: a failure must not cost the caller its out values.
        EXPECT_EQ(status, -6);
        EXPECT_EQ(m_hal->Read(nullptr, nullptr, hr), hr);
    }
    LONG status = 0;
    EXPECT_EQ(m_hal->UnlockScanner(&status), 12);
    EXPECT_EQ(status, 77);
}

TEST_F(LocalServerMarshalling, ReadTextsCrossUnchanged)
{
    for (auto& [name, text] : TextCases()) {
        SCOPED_TRACE(name);
        BSTR metadata = SysAllocString(u"J82Meta\U0001F600");
        EXPECT_EQ(m_hal->Read(text, metadata, 3), 3);
        BSTR raster = nullptr;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        // Read has no out arguments, so a second call fetches what the server received: the first
        // text comes back as the out string and the second in the out VARIANT.
        EXPECT_EQ(m_hal->Control(kSampleLastRead, nullptr, &raster, &in, &out), S_OK);
        EXPECT_TRUE(SameText(raster, text));
        ASSERT_EQ(out.vt, VT_BSTR);
        EXPECT_TRUE(SameText(out.bstrVal, metadata));
        VariantClear(&out);
        SysFreeString(raster);
        SysFreeString(metadata);
        SysFreeString(text);
    }
}

TEST_F(LocalServerMarshalling, TypesThatCannotCrossAreRefusedBeforeAnythingIsSent)
{
    const std::pair<const char*, std::function<void(VARIANT&)>> refused[] = {
        {"VT_R8", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 1.0; }},
        {"VT_DISPATCH", [](VARIANT& v) { v.vt = VT_DISPATCH, v.pdispVal = nullptr; }},
        {"VT_BYREF | VT_I4", [](VARIANT& v) { v.vt = VT_BYREF | VT_I4, v.plVal = nullptr; }},
        {"VT_ARRAY | VT_I4",
         [](VARIANT& v) {
             SAFEARRAYBOUND b{2, 0};
             v.vt = VT_ARRAY | VT_I4, v.parray = SafeArrayCreate(VT_I4, 1, &b);
         }},
    };
    // Asking for the count is itself a Control call and is included in the number it returns.
    const LONG before = AskSampleNumber(m_hal, kSampleControlCount);
    for (const auto& [name, fill] : refused) {
        SCOPED_TRACE(name);
        // Each type is tried in both buffer positions, since either one alone must be enough to
        // have the call refused.
        for (bool asInput : {true, false}) {
            VARIANT bad;
            VariantInit(&bad);
            fill(bad);
            VARIANT fine;
            VariantInit(&fine);
            BSTR text = nullptr;
            EXPECT_EQ(m_hal->Control(0, nullptr, &text, asInput ? &bad : &fine, asInput ? &fine : &bad),
                      DISP_E_BADVARTYPE);
            // The array is still the caller's after a refused call, and fill makes a new one on
            // each pass. The other refused values hold a number or a null pointer and need no
            // cleanup.
            if (bad.vt == (VT_ARRAY | VT_I4)) SafeArrayDestroy(bad.parray);
        }
    }
    // The one extra call is this question itself. Had the eight refused calls, four types in two
    // positions, reached the server, the count would be up by nine.
    EXPECT_EQ(AskSampleNumber(m_hal, kSampleControlCount), before + 1);

    // A callee that leaves such a type gets it refused on the way back.
    HRESULT hr = S_OK;
    VARIANT back = j82test::AskSample(m_hal, kSampleBadOutType, &hr);
    EXPECT_EQ(hr, DISP_E_BADVARTYPE);
    EXPECT_EQ(back.vt, VT_EMPTY);
}

TEST_F(LocalServerMarshalling, QueryInterfaceCrossesAndDispatchSlotsAnswerAsWithoutTypeInformation)
{
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(m_hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
    EXPECT_TRUE(container);
    // A non-null start value, so that the null check below proves the failed query cleared the
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_hal->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);  // the object has none
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_hal->QueryInterface(IID_ITestThing, &object), E_NOINTERFACE);  // cannot cross at all
    CComPtr<IPYRHAL> fromContainer;
    EXPECT_EQ(container->QueryInterface(IID_IPYRHAL, reinterpret_cast<void**>(&fromContainer.p)), S_OK);
    // Both interface pointers lead to the same object in the server; querying back and forth
    // creates no second one.
    EXPECT_EQ(AskSampleNumber(fromContainer, kSampleLiveObjects), 1);

    // Starts at 5 so that the 0 expected below must have been written by the call.
    UINT count = 5;
    EXPECT_EQ(m_hal->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(m_hal->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    // A method the interface does have: the lookup fails even for a real name, and the id changes
    // from 0 to DISPID_UNKNOWN.
    OLECHAR name[] = u"Control";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(m_hal->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(m_hal->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
