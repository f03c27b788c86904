/*
 * Creates objects through class factories in three ways: alone, inside an outer object, and with
 * the outer object refused. The coclasses share one base and differ in how they declare
 * aggregation; the object map leads from a CLSID to their factory, which FactoryOf fetches. Outer
 * plays the controlling object, with a reference count the tests can read. The checks rest on
 * g_alive and the module's lock count, so a test has to drop its references before it compares
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/atl/atl.h"
#include "tests/platform_com/counted_object.h"

namespace {

// The addresses of these ids are used as template arguments and test parameters, so they have to
// be objects with static storage.
inline constexpr CLSID CLSID_TestAggregatable = {
    0x5A5A0001, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
inline constexpr CLSID CLSID_TestPoly = {0x5A5A0002, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
inline constexpr CLSID CLSID_TestPlainOnly = {
    0x5A5A0003, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

// Raised and lowered by the shared base, so 0 means that no object of the three classes is left,
// aggregated ones included.
std::atomic<int> g_alive{0};

// What the three classes share: ITestThing, a count of live objects, and a
// FinalConstruct that takes and drops a reference to itself.
template <class Self, const CLSID* clsid>
class TestClassBase : public CComObjectRootEx<CComSingleThreadModel>,
                      public CComCoClass<Self, clsid>,
                      public ITestThing {
public:
    TestClassBase() { ++g_alive; }
    ~TestClassBase() { --g_alive; }
    HRESULT FinalConstruct()
    {
        // The smart pointer gives its reference back on return, so the count rises and falls while
        // the object is still being made. Creation has to hold the object through this, or it
        // would be destroyed before the caller gets it.
        CComPtr<ITestThing> self;
        return static_cast<Self*>(this)->MapQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&self));
    }
    LONG STDMETHODCALLTYPE Value() override { return 7; }
};

// Names no aggregation macro and so takes what CComCoClass provides; the tests expect that to work
// both alone and aggregated.
class CTestAggregatable : public TestClassBase<CTestAggregatable, &CLSID_TestAggregatable> {
public:
    BEGIN_COM_MAP(CTestAggregatable)
        COM_INTERFACE_ENTRY(ITestThing)
    END_COM_MAP()
};

class CTestPoly : public TestClassBase<CTestPoly, &CLSID_TestPoly> {
public:
    // In ATL this lets one object class serve both cases, with or without an outer object.
    DECLARE_POLY_AGGREGATABLE(CTestPoly)
    BEGIN_COM_MAP(CTestPoly)
        COM_INTERFACE_ENTRY(ITestThing)
    END_COM_MAP()
};

class CTestPlainOnly : public TestClassBase<CTestPlainOnly, &CLSID_TestPlainOnly> {
public:
    DECLARE_NOT_AGGREGATABLE(CTestPlainOnly)
    BEGIN_COM_MAP(CTestPlainOnly)
        COM_INTERFACE_ENTRY(ITestThing)
    END_COM_MAP()
};

}  // namespace

// A class without an entry here cannot be found by AtlGetClassObject; the last test shows the
// error for an id that is not listed.
OBJECT_ENTRY_AUTO(CLSID_TestAggregatable, CTestAggregatable)
OBJECT_ENTRY_AUTO(CLSID_TestPoly, CTestPoly)
OBJECT_ENTRY_AUTO(CLSID_TestPlainOnly, CTestPlainOnly)

namespace {

// An outer object that aggregates an inner one and hands out its ITestThing.
class Outer final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        // The outer object answers for IUnknown itself, which gives the aggregate one identity.
        // Other interfaces are asked of the inner object, and the pointers it returns count on the
        // outer one.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(iid, object) : E_NOINTERFACE;
    }
    // The count is kept for the tests to read and deletes nothing at 0, because an Outer lives on
    // the stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--count); }

    std::atomic<LONG> count{1};
    // The inner object's own IUnknown, which does not lead back to the outer one. This reference
    // keeps the inner object alive and has to be released by hand.
    IUnknown* inner = nullptr;
};

CComPtr<IClassFactory> FactoryOf(REFCLSID clsid)
{
    CComPtr<IClassFactory> factory;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(AtlGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

class CreatableClass : public testing::TestWithParam<const CLSID*> {};

TEST_P(CreatableClass, PlainObjectIsItsOwnIdentity)
{
    // Compared with its starting value, not with 0, so locks held elsewhere in the process do not
    // disturb the test.
    const LONG locks = CAtlModule::GetLockCount();
    CComPtr<ITestThing> thing;
    ASSERT_EQ(FactoryOf(*GetParam())->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Value(), 7);
    EXPECT_EQ(CAtlModule::GetLockCount(), locks + 1);
    // Goes from ITestThing to IUnknown and back; ending at the same pointer shows one object with
    // a stable identity.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    CComPtr<ITestThing> again;
    ASSERT_EQ(identity->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p, thing.p);
    // Three pointers hold the same object, so it ends at the last of these assignments.
    thing = nullptr;
    again = nullptr;
    identity = nullptr;
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(CAtlModule::GetLockCount(), locks);
}

TEST_P(CreatableClass, AggregatedObjectAnswersThroughItsOuterObject)
{
    Outer outer;
    CComPtr<IClassFactory> factory = FactoryOf(*GetParam());
    // Starts as a non-null value, so the null check below proves that the refused call cleared it.
    void* refused = &outer;
    // An outer object may only ask for the inner IUnknown.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_ITestThing, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_EQ(outer.count.load(), 1);  // the inner object holds no reference on its outer one

    ITestThing* thing = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Value(), 7);
    EXPECT_EQ(outer.count.load(), 2);  // the interface's reference is the outer object's
    IUnknown* identity = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    // Both interfaces counted on the outer object: 3 with the two of them, 2 after this release
    // and 1 after the next.
    identity->Release();
    thing->Release();
    EXPECT_EQ(outer.count.load(), 1);
    EXPECT_EQ(g_alive.load(), 1);

    outer.inner->Release();  // the outer object's hold ends the inner one
    outer.inner = nullptr;
    EXPECT_EQ(g_alive.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Creators, CreatableClass, testing::Values(&CLSID_TestAggregatable, &CLSID_TestPoly));

TEST(CComCoClass, ClassThatIsNotAggregatableRefusesAnOuterObject)
{
    Outer outer;
    IUnknown* inner = nullptr;
    EXPECT_EQ(FactoryOf(CLSID_TestPlainOnly)->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(g_alive.load(), 0);

    CComPtr<ITestThing> thing;
    // Made without an outer object, the same class works; the refusal above concerns aggregation
    // alone.
    ASSERT_EQ(CTestPlainOnly::CreateInstance(&thing), S_OK);
    EXPECT_EQ(thing->Value(), 7);
    EXPECT_TRUE(IsEqualCLSID(CTestPlainOnly::GetObjectCLSID(), CLSID_TestPlainOnly));

    // An interface id stands in for a class id here, as it is sure not to be in the map.
    void* none = &outer;
    EXPECT_EQ(AtlGetClassObject(IID_ITestThing, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
