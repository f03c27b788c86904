// Connection points across processes: the client's sink crosses to the
// server, which asks it for IPYRHALEvents while the client waits for the
// reply (the client serves that call meanwhile), holds it, enumerates it,
// never calls it and releases it at Unadvise.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using j82test::AskSampleNumber;

// A sink of the client: counts its references and any event it receives.
class EventSink final : public IDispatchImpl<IPYRHALEvents> {
public:
    // With false the sink still answers for IUnknown and IDispatch but denies the event interface,
    // which gives the server a reason to refuse it.
    explicit EventSink(bool offersEvents = true) : m_offersEvents(offersEvents) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // All the accepted interfaces share one IDispatch pointer: events arrive through Invoke,
        // so the event interface needs no pointer of its own.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (m_offersEvents && IsEqualIID(iid, DIID_IPYRHALEvents))) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // lives on the test's stack
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        ++m_invoked;
        return S_OK;
    }

    ULONG Refs() const { return m_refs.load(); }
    int Invoked() const { return m_invoked.load(); }

private:
    const bool m_offersEvents;
    // Starts at one for the test itself, so a count back at one means that nobody else holds the
    // sink. It is atomic because calls into a multithreaded apartment can run on other threads.
    std::atomic<ULONG> m_refs{1};
    std::atomic<int> m_invoked{0};
};

class LocalServerEvents : public j82test::SampleServerTest, public testing::WithParamInterface<DWORD> {
protected:
    // The parameter has to reach the base constructor, because the apartment is entered there,
    // before SetUp and the test body.
    LocalServerEvents() : SampleServerTest(GetParam()) {}
};

TEST_P(LocalServerEvents, AdviseEnumerateAndUnadviseTheClientsSink)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
    CComPtr<IConnectionPoint> point;
    // A connection point is found by its event interface alone; the general IDispatch does not
    // match it.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point.p), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID_IPYRHALEvents, &point.p), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID_IPYRHALEvents));
    CComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(&back.p), S_OK);
    EXPECT_TRUE(back);

    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(AskSampleNumber(hal, kSampleSinkCount), 1);
    EXPECT_GT(sink.Refs(), 1u);  // the server holds it

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections.p), S_OK);
    CONNECTDATA found[2] = {};
    ULONG fetched = 0;
    // Asks for two connections where one exists: S_FALSE reports the shortfall while fetched says
    // that the first entry is valid.
    EXPECT_EQ(connections->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(found[0].dwCookie, cookie);
    ASSERT_NE(found[0].pUnk, nullptr);
    // Next hands over a reference with each entry. Left unreleased, it could keep the sink's count
    // from returning to one.
    found[0].pUnk->Release();
    EXPECT_EQ(connections->Reset(), S_OK);
    // Steps over the only connection, so the following Next finds nothing.
    EXPECT_EQ(connections->Skip(1), S_OK);
    EXPECT_EQ(connections->Next(1, found, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    CComPtr<IEnumConnections> copy;
    EXPECT_EQ(connections->Clone(&copy.p), E_NOTIMPL);
    // Let go before Unadvise, so that the enumerator cannot prolong any hold on the sink.
    connections.Release();

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points.p), S_OK);
    CComPtr<IEnumConnectionPoints> pointsCopy;
    // Cloned before the original moves. The copy keeps its own position, so its Skip(1) still
    // succeeds further down after the original has reached the end.
    ASSERT_EQ(points->Clone(&pointsCopy.p), S_OK);
    IConnectionPoint* listed = nullptr;
    ASSERT_EQ(points->Next(1, &listed, &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID_IPYRHALEvents));
    listed->Release();
    EXPECT_EQ(points->Next(1, &listed, &fetched), S_FALSE);
    EXPECT_EQ(pointsCopy->Skip(1), S_OK);
    EXPECT_EQ(pointsCopy->Next(1, &listed, &fetched), S_FALSE);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; the second finds no such connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(AskSampleNumber(hal, kSampleSinkCount), 0);
    // The server's last reference to the sink comes back to the client.
    EXPECT_TRUE(j82test::PumpUntil([&] { return sink.Refs() == 1; }));
    EXPECT_EQ(sink.Invoked(), 0);
}

TEST_P(LocalServerEvents, ASinkWithoutTheEventInterfaceCannotConnect)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IPYRHALEvents, &point.p), S_OK);
    EventSink sink(false);
    // Starts as 7 so that the zero expected below proves the failed Advise wrote to it.
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(AskSampleNumber(hal, kSampleSinkCount), 0);
    // The refused server may have held the sink while asking for its interface, and must have let
    // go before the sink is destroyed.
    EXPECT_TRUE(j82test::PumpUntil([&] { return sink.Refs() == 1; }));
}

TEST_P(LocalServerEvents, TheServerHoldingASinkReleasesItWhenTheClientsConnectionCloses)
{
    // Declared outside the block so that it outlives every proxy and can receive the late release.
    EventSink sink;
    {
        CComPtr<IPYRHAL> hal = CreateHal();
        ASSERT_TRUE(hal);
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID_IPYRHALEvents, &point.p), S_OK);
        DWORD cookie = 0;
        // The cookie is dropped without an Unadvise. Leaving the block releases point, container
        // and hal in that order, and only the closing connection can then end the server's hold.
        ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    }
    // Every proxy gone, the connection closes: the client drops what it
    // exported to the server.
    EXPECT_TRUE(j82test::PumpUntil([&] { return sink.Refs() == 1; }));
    EXPECT_EQ(sink.Invoked(), 0);
}

// Runs each test in both apartment kinds, since a single-threaded client serves incoming calls
// from its message queue and a multithreaded one does not.
INSTANTIATE_TEST_SUITE_P(Apartments, LocalServerEvents, testing::Values(COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return info.param == COINIT_APARTMENTTHREADED ? "SingleThreaded" : "MultiThreaded";
                         });

}  // namespace
