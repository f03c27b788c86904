/*
 * Tests the ATL helpers on their own: pointers, strings, variants, and objects made from a COM
 * map. Ownership is the common thread, so the tests follow reference counts, buffer addresses and
 * the module's lock count through copies, moves and hand-overs. The pointer tests use the shared
 * counted object, and the object tests use Thing, which can be told to fail its construction.
 */
#include <gtest/gtest.h>

#include "platform/com/atl/atl.h"
#include "tests/platform_com/counted_object.h"
#include "tests/platform_com/sample_server.h"

namespace {

TEST(AtlPointers, CComPtrHoldsExactlyOneReference)
{
    std::atomic<int> alive{0};
    // Begins with one reference that belongs to the test and is given back after the block.
    auto* thing = new CountedThing(&alive);
    {
        CComPtr<ITestThing> a(thing);
        EXPECT_EQ(thing->References(), 2);
        CComPtr<ITestThing> b = a;
        // The copy b added a reference and the move passes it to c without adding another: the
        // test, a and c make 3.
        CComPtr<ITestThing> c = std::move(b);
        EXPECT_EQ(thing->References(), 3);
        EXPECT_FALSE(b);
        c = nullptr;
        EXPECT_EQ(thing->References(), 2);

        CComPtr<ITestOther> other;
        ASSERT_EQ(a.QueryInterface(&other), S_OK);
        EXPECT_EQ(other->Other(), 8);
        // Compares identities, since two interfaces of one object may have different addresses.
        EXPECT_TRUE(a.IsEqualObject(other));
        EXPECT_EQ(thing->References(), 3);

        ITestThing* copied = nullptr;
        // CopyTo adds a reference and Attach takes it over without adding one. The test, a, other
        // and adopted make 4.
        a.CopyTo(&copied);
        CComPtr<ITestThing> adopted;
        adopted.Attach(copied);  // takes the copy's reference
        EXPECT_EQ(thing->References(), 4);
        // Detach gives up the pointer without releasing it, so the release is done by hand. That
        // brings the count to 3, and emptying other brings it to 2.
        ITestThing* handed = adopted.Detach();
        handed->Release();
        *&other = nullptr;  // & releases what was held
        EXPECT_EQ(thing->References(), 2);
    }
    EXPECT_EQ(thing->References(), 1);
    thing->Release();
    EXPECT_EQ(alive.load(), 0);
}

TEST(AtlPointers, CComQIPtrTakesOnlyWhatTheObjectOffers)
{
    auto* thing = new CountedThing();
    IUnknown* unknown = static_cast<ITestThing*>(thing);
    CComQIPtr<ITestOther> other(unknown);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Other(), 8);
    // A failed query in the constructor raises no error and leaves the pointer null, so it has to
    // be tested before use.
    CComQIPtr<ISampleCounter> counter(unknown);
    EXPECT_FALSE(counter);
    // The second argument chooses the id that is asked for. ITestOther derives from IDispatch, so
    // its pointer can be held as one.
    CComQIPtr<IDispatch, &IID_ITestOther> dispatch(unknown);
    EXPECT_TRUE(dispatch);
    other = nullptr;
    dispatch = nullptr;
    // A result of 0 shows that the smart pointers gave back all they took.
    EXPECT_EQ(thing->Release(), 0u);
}

TEST(AtlStrings, CComBSTRCopiesAppendsAndHandsOver)
{
    CComBSTR empty;
    // An empty string is held as a null BSTR and still compares equal to a text of no characters.
    EXPECT_EQ(static_cast<BSTR>(empty), nullptr);
    EXPECT_TRUE(empty == u"");
    CComBSTR text(u"J82");
    CComBSTR copy = text;
    // Different buffers, so appending to the copy leaves the original as it was.
    EXPECT_NE(static_cast<BSTR>(copy), static_cast<BSTR>(text));
    copy += u".Data";
    copy.Append(text);
    // 3 characters, then 5, then 3 again: 11 in all.
    EXPECT_TRUE(copy == u"J82.DataJ82");
    EXPECT_EQ(copy.Length(), 11u);

    // The length is given because a search for the closing zero would stop after the first
    // character. The copy has to go by length too, or the b would be lost.
    CComBSTR withZero(3, u"a\0b");
    CComBSTR zeroCopy = withZero;
    EXPECT_EQ(zeroCopy.Length(), 3u);
    EXPECT_EQ(zeroCopy.m_str[2], u'b');

    // Detach and Attach move one buffer out and back in, without a copy and without freeing it.
    BSTR handed = text.Detach();
    EXPECT_EQ(static_cast<BSTR>(text), nullptr);
    text.Attach(handed);
    EXPECT_EQ(text.ToString(), u"J82");
    *&text = SysAllocString(u"new");  // & frees what was held
    EXPECT_EQ(text.ToString(), u"new");
}

TEST(AtlVariants, CComVariantTypesItsValuesAndHandsThemOver)
{
    EXPECT_EQ(CComVariant().vt, VT_EMPTY);
    // The static type of the argument picks the constructor and with it the variant's type; the
    // casts are there to make that choice plain.
    EXPECT_EQ(CComVariant(static_cast<LONG>(5)).vt, VT_I4);
    EXPECT_EQ(CComVariant(static_cast<ULONG>(5)).vt, VT_UI4);
    EXPECT_EQ(CComVariant(static_cast<LONGLONG>(5)).vt, VT_I8);
    EXPECT_EQ(CComVariant(static_cast<BYTE>(5)).vt, VT_UI1);
    // VARIANT_TRUE is -1 and not 1, so a plain conversion from bool would give the wrong value.
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(u"text").vt, VT_BSTR);
    EXPECT_EQ(CComVariant(2.5).vt, VT_R8);

    CComVariant number(static_cast<ULONG>(1234));
    // Converts in place: the variant now owns a string in place of the number.
    ASSERT_EQ(number.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(number.bstrVal), u"1234");
    VARIANT out;
    // Detach clears its target in ATL, so the target has to be a valid variant first.
    VariantInit(&out);
    ASSERT_EQ(number.Detach(&out), S_OK);
    EXPECT_EQ(number.vt, VT_EMPTY);
    EXPECT_EQ(out.vt, VT_BSTR);
    CComVariant back;
    // The source becomes empty, which leaves the string with one owner to free it.
    back.Attach(&out);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(back.bstrVal), u"1234");

    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
    CComVariant array(bytes, VT_UI1);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_UI1);
    // The constructor copies the array, so the test still owns the original and destroys it.
    EXPECT_NE(array.parray, bytes);
    SafeArrayDestroy(bytes);
    CComVariant arrayCopy = array;
    EXPECT_NE(arrayCopy.parray, array.parray);
}

class Thing : public CComObjectRootEx<CComMultiThreadModel>, public ITestThing, public ITestOther {
public:
    // Both ITestThing and ITestOther lead to IUnknown. IDispatch is a base of ITestOther, and the
    // two-part entry names that branch as the way to it.
    BEGIN_COM_MAP(Thing)
        COM_INTERFACE_ENTRY(ITestThing)
        COM_INTERFACE_ENTRY(ITestOther)
        COM_INTERFACE_ENTRY2(IDispatch, ITestOther)
    END_COM_MAP()

    HRESULT FinalConstruct() { return s_failConstruction ? E_OUTOFMEMORY : S_OK; }
    LONG STDMETHODCALLTYPE Value() override { return 1; }
    LONG STDMETHODCALLTYPE Other() override { return 2; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // Shared by all objects of the class, so a test that sets it has to set it back.
    static inline bool s_failConstruction = false;
};

TEST(AtlObjects, ObjectsAnswerTheirMapWithOneIdentityAndLockTheModule)
{
    const LONG before = CAtlModule::GetLockCount();
    CComPtr<ITestThing> thing;
    ASSERT_EQ(CreateComObject<CComObject<Thing>>(IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(CAtlModule::GetLockCount(), before + 1);
    EXPECT_EQ(CAtlModule::DllCanUnloadNow(), before + 1 == 0 ? S_OK : S_FALSE);

    // Asks for IUnknown by way of two different interfaces; COM requires the same pointer from
    // both.
    CComPtr<IUnknown> fromThing;
    CComPtr<IUnknown> fromDispatch;
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(thing.QueryInterface(&fromThing), S_OK);
    ASSERT_EQ(thing.QueryInterface(&dispatch), S_OK);
    ASSERT_EQ(dispatch.QueryInterface(&fromDispatch), S_OK);
    EXPECT_EQ(fromThing.p, fromDispatch.p);
    EXPECT_EQ(static_cast<ITestOther*>(dispatch.p)->Other(), 2);
    CComPtr<ISampleCounter> none;
    EXPECT_EQ(thing.QueryInterface(&none), E_NOINTERFACE);

    // Four pointers hold the object, and the module's lock goes with the last of them.
    thing.Release();
    fromThing.Release();
    fromDispatch.Release();
    dispatch.Release();
    EXPECT_EQ(CAtlModule::GetLockCount(), before);

    // A failed FinalConstruct has to reach the caller as its own error code and leave no object
    // behind that still locks the module.
    Thing::s_failConstruction = true;
    EXPECT_EQ(CreateComObject<CComObject<Thing>>(IID_ITestThing, reinterpret_cast<void**>(&thing)), E_OUTOFMEMORY);
    Thing::s_failConstruction = false;
    EXPECT_EQ(CAtlModule::GetLockCount(), before);
}

TEST(AtlObjects, ClassFactoryMakesObjectsAndLocksTheServerOnRequest)
{
    const LONG before = CAtlModule::GetLockCount();
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CComClassFactory<Thing>::CreateClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(CAtlModule::GetLockCount(), before);  // the factory does not lock
    CComPtr<ITestOther> other;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestOther, reinterpret_cast<void**>(&other)), S_OK);
    EXPECT_EQ(other->Other(), 2);
    // The object and this lock each add one. Once the object is gone the lock alone keeps the
    // count at one above the start.
    factory->LockServer(TRUE);
    other.Release();
    EXPECT_EQ(CAtlModule::GetLockCount(), before + 1);
    factory->LockServer(FALSE);
    EXPECT_EQ(CAtlModule::GetLockCount(), before);
}

}  // namespace
