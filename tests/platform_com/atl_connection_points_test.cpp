/*
 * Joins an event source to sinks and checks who holds whom. The fixture makes a new source for
 * each test and reaches it through its container and its one connection point. Calling Value fires
 * the event at the advised sinks, which write down what they receive and count their references.
 * The sinks live on the stack, so a test has to unadvise them or let the source go before they
 * leave scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/com/atl/atl.h"
#include "tests/platform_com/counted_object.h"

inline constexpr IID IID_ITestEvents = {0x5A5A0101, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

class ITestEvents : public IUnknown {
public:
    virtual void STDMETHODCALLTYPE Happened(LONG what) = 0;
};
J82_INTERFACE_ID(ITestEvents, IID_ITestEvents);

namespace {

// Shows when the source really ends, which the tests cannot tell from its interface pointers.
std::atomic<int> g_sourcesAlive{0};

// An event source: one connection point, fired by Fire through its sinks.
class CTestSource : public CComObjectRootEx<CComSingleThreadModel>,
                    public IConnectionPointContainerImpl<CTestSource>,
                    public IConnectionPointImpl<CTestSource, &IID_ITestEvents>,
                    public ITestThing {
public:
    CTestSource() { ++g_sourcesAlive; }
    ~CTestSource() { --g_sourcesAlive; }

    BEGIN_COM_MAP(CTestSource)
        COM_INTERFACE_ENTRY(ITestThing)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CTestSource)
    CONNECTION_POINT_ENTRY(IID_ITestEvents)
    END_CONNECTION_POINT_MAP()

    LONG STDMETHODCALLTYPE Value() override
    {
        // Walks slots, not connections: a slot may be null and is then skipped, yet it counts in
        // the size returned. The event carries the slot number plus one, which matches the cookie,
        // so slot 0 sends 1 and slot 1 sends 2. The cast needs the stored pointer to be one that
        // was obtained for ITestEvents.
        for (int i = 0; i < m_vec.GetSize(); ++i) {
            if (IUnknown* sink = m_vec.GetAt(i)) static_cast<ITestEvents*>(sink)->Happened(i + 1);
        }
        return m_vec.GetSize();
    }
};

// A sink whose references are counted but do not own it: Release deletes nothing, and a count of 1
// means that no one but the test holds it.
class Sink final : public ITestEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered in both modes; ITestEvents depends on the switch, which lets a test
        // play a sink that does not fit the connection point.
        if (!IsEqualIID(iid, IID_IUnknown) && !(offersEvents && IsEqualIID(iid, IID_ITestEvents))) {
            return E_NOINTERFACE;
        }
        *object = static_cast<ITestEvents*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--count); }
    void STDMETHODCALLTYPE Happened(LONG what) override { seen.push_back(what); }

    bool offersEvents = true;
    std::atomic<LONG> count{1};
    std::vector<LONG> seen;
};

class ConnectionPoints : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers unchecked.
        ASSERT_EQ(CreateComObject<CComObject<CTestSource>>(IID_IConnectionPointContainer,
                                                           reinterpret_cast<void**>(&m_container)),
                  S_OK);
        ASSERT_EQ(m_container->FindConnectionPoint(IID_ITestEvents, &m_point), S_OK);
    }

    // Either pointer alone keeps the source alive, so a test that waits for its end has to clear
    // both.
    CComPtr<IConnectionPointContainer> m_container;
    CComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPoints, AdviseHandsOutCookiesAndUnadviseReleases)
{
    Sink first, second;
    DWORD a = 0, b = 0;
    ASSERT_EQ(m_point->Advise(&first, &a), S_OK);
    ASSERT_EQ(m_point->Advise(&second, &b), S_OK);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // One reference is the sink's own start value and one was taken by Advise.
    EXPECT_EQ(first.count.load(), 2);

    CComQIPtr<ITestThing> source(m_container);
    EXPECT_EQ(source->Value(), 2);
    EXPECT_EQ(first.seen, std::vector<LONG>{1});
    EXPECT_EQ(second.seen, std::vector<LONG>{2});

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(m_point->EnumConnections(&connections), S_OK);
    // Room for three with two connected: Next returns S_FALSE and fills two entries, so fetched
    // has to be read before the entries are used.
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, 1u);
    EXPECT_EQ(data[1].pUnk, static_cast<IUnknown*>(&second));
    // Next hands out a reference with each entry. Without these releases the counts checked below
    // would stay too high.
    data[0].pUnk->Release();
    data[1].pUnk->Release();
    connections = nullptr;

    EXPECT_EQ(m_point->Unadvise(a), S_OK);
    EXPECT_EQ(first.count.load(), 1);
    // A cookie already given back and one never given out fail with the same code.
    EXPECT_EQ(m_point->Unadvise(a), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(m_point->Unadvise(77), CONNECT_E_NOCONNECTION);
    Sink third;
    ASSERT_EQ(m_point->Advise(&third, &a), S_OK);
    EXPECT_EQ(a, 1u);  // the freed cookie is taken again

    // The sinks still advised go with the object.
    source = nullptr;
    m_point = nullptr;
    m_container = nullptr;
    EXPECT_EQ(g_sourcesAlive.load(), 0);
    EXPECT_EQ(second.count.load(), 1);
    EXPECT_EQ(third.count.load(), 1);
}

TEST_F(ConnectionPoints, RefusalsLeaveNothingAdvised)
{
    // Answers IUnknown but not the event interface, so Advise has to fail at its query.
    Sink deaf;
    deaf.offersEvents = false;
    // Starts at 5 to show that a failed Advise sets the cookie to 0 and does not leave the old
    // value.
    DWORD cookie = 5;
    EXPECT_EQ(m_point->Advise(&deaf, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(m_point->Advise(nullptr, &cookie), E_POINTER);
    // The refused attempt must not keep a reference, or the sink would be held by a connection
    // that does not exist.
    EXPECT_EQ(deaf.count.load(), 1);

    CComPtr<IConnectionPoint> none;
    EXPECT_EQ(m_container->FindConnectionPoint(IID_ITestThing, &none), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);
}

TEST_F(ConnectionPoints, PointIsAnObjectOfItsOwnThatKeepsItsContainer)
{
    IID iid{};
    ASSERT_EQ(m_point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_ITestEvents));
    // The way back from the point leads to the same container pointer the fixture got from
    // creation.
    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(m_point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back.p, m_container.p);
    // The point's IUnknown is its own; the object's interfaces are not reached through it.
    CComPtr<IUnknown> pointUnknown;
    ASSERT_EQ(m_point->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pointUnknown)), S_OK);
    EXPECT_EQ(pointUnknown.p, static_cast<IUnknown*>(m_point.p));
    CComPtr<ITestThing> notThere;
    EXPECT_EQ(m_point->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&notThere)), E_NOINTERFACE);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(m_container->EnumConnectionPoints(&points), S_OK);
    // Two are asked for and one exists, hence S_FALSE with one fetched. The entry is a raw pointer
    // with its own reference, released by hand below.
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0], m_point.p);
    listed[0]->Release();

    // A point held alone keeps the object.
    back = nullptr;
    // The other references have to go first; otherwise the source staying alive would say nothing
    // about the point.
    points = nullptr;
    pointUnknown = nullptr;
    m_container = nullptr;
    EXPECT_EQ(g_sourcesAlive.load(), 1);
    m_point = nullptr;
    EXPECT_EQ(g_sourcesAlive.load(), 0);
}

}  // namespace
