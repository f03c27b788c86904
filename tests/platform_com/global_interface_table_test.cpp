/*
 * Checks that the global interface table keeps a registered object alive, hands it to another
 * thread by cookie and lets go of it on revocation. The object's counter shows who still holds it:
 * the creator's reference is dropped right after registration, so from then on the table's hold
 * alone decides its life. Registering needs an initialised apartment and an interface the object
 * supports.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/atl/atl.h"
#include "tests/platform_com/counted_object.h"

namespace {

CComPtr<IGlobalInterfaceTable> Table()
{
    // Every call creates the table anew; a cookie from one call works through the next because the
    // standard table is one per process.
    CComPtr<IGlobalInterfaceTable> table;
    EXPECT_EQ(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    return table;
}

TEST(GlobalInterfaceTable, AnotherThreadTakesTheRegisteredInterfaceUntilItIsRevoked)
{
    ComApartment apartment;
    std::atomic<int> alive{0};
    auto* thing = new CountedThing(&alive);
    DWORD cookie = 0;
    ASSERT_EQ(Table()->RegisterInterfaceInGlobal(static_cast<ITestThing*>(thing), IID_ITestThing, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    thing->Release();
    EXPECT_EQ(alive.load(), 1);  // the table holds it

    LONG other = 0;
    HRESULT taken = E_FAIL;
    // Joining at once keeps the captured locals alive for the thread and makes its results
    // readable here without a lock.
    std::thread([&] {
        // No apartment of its own: the process's multithreaded one.
        CComPtr<ITestOther> asked;
        // Asks for a different interface than the one registered, so the object's own
        // QueryInterface has to supply it.
        taken = Table()->GetInterfaceFromGlobal(cookie, IID_ITestOther, reinterpret_cast<void**>(&asked));
        if (asked) other = asked->Other();
    }).join();
    EXPECT_EQ(taken, S_OK);
    EXPECT_EQ(other, 8);

    CComPtr<ITestThing> again;
    EXPECT_EQ(Table()->GetInterfaceFromGlobal(cookie, IID_ITestThing, reinterpret_cast<void**>(&again)), S_OK);
    ASSERT_EQ(Table()->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(alive.load(), 1);  // still held here
    again.Release();
    EXPECT_EQ(alive.load(), 0);
    void* gone = nullptr;
    EXPECT_EQ(Table()->GetInterfaceFromGlobal(cookie, IID_ITestThing, &gone), E_INVALIDARG);
    EXPECT_EQ(Table()->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
}

TEST(GlobalInterfaceTable, NeedsAnApartmentAndAnInterfaceTheObjectHas)
{
    // Declared outside the block so that the pointer outlives the apartment, and the last
    // registration can be tried with none.
    CComPtr<IGlobalInterfaceTable> table;
    {
        ComApartment apartment;
        table = Table();
        auto* thing = new CountedThing();
        DWORD cookie = 0;
        EXPECT_EQ(table->RegisterInterfaceInGlobal(static_cast<ITestThing*>(thing), IID_IClassFactory, &cookie),
                  E_NOINTERFACE);
        ASSERT_EQ(table->RegisterInterfaceInGlobal(static_cast<ITestThing*>(thing), IID_ITestThing, &cookie), S_OK);
        thing->Release();
        void* object = nullptr;
        EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IClassFactory, &object), E_NOINTERFACE);
        EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    }
    DWORD cookie = 0;
    auto* thing = new CountedThing();
    EXPECT_EQ(table->RegisterInterfaceInGlobal(static_cast<ITestThing*>(thing), IID_ITestThing, &cookie),
              CO_E_NOTINITIALIZED);
    // The refused registration leaves the creator's reference with the test.
    thing->Release();
}

}  // namespace
