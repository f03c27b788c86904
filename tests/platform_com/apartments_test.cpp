/*
 * Follows the apartment a thread is seen in as it enters and leaves COM, and what that state lets
 * it do. The state belongs to the thread, so a test that initialises COM also undoes it before it
 * ends and leaves nothing for the next one. Helper threads are joined on the spot, which lets the
 * test read the locals they wrote without a lock. The queue test runs both halves on new threads,
 * because a message queue cannot be taken back once a thread has one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/process_info.h"
#include "platform/com/com.h"
#include "platform/sync/sync.h"
#include "tests/platform_com/counted_object.h"

namespace {

// The new thread never initialises COM, so the answer shows what the rest of the process gives it.
platform::Apartment OnOtherThread()
{
    platform::Apartment seen = platform::Apartment::None;
    std::thread([&] { seen = platform::CurrentApartment(); }).join();
    return seen;
}

TEST(Apartments, EachThreadRecordsItsOwnAndCountsItsInitialisations)
{
    EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::None);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is a success and counts, so it needs a CoUninitialize of its own; the refused call
    // after it does not. The count is 2 here and goes 2, 1, 0 with the first two CoUninitialize
    // calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::SingleThreaded);
    EXPECT_EQ(OnOtherThread(), platform::Apartment::None);  // a single-threaded one is not shared
    CoUninitialize();
    EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::SingleThreaded);
    CoUninitialize();
    EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::None);
    CoUninitialize();  // one too many does nothing
    EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::None);
}

TEST(Apartments, ThreadsWithoutOneJoinTheMultithreadedApartmentWhileItExists)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    {
        // The block sets the apartment's life: a thread started after its closing brace sees None
        // again.
        ComApartment mta;
        ASSERT_EQ(mta.Result(), S_OK);
        EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::MultiThreaded);
        EXPECT_EQ(OnOtherThread(), platform::Apartment::ImplicitMultiThreaded);
        HRESULT hr = E_FAIL;
        // This thread makes no CoInitializeEx call and can create the object just because the test
        // thread keeps the multithreaded apartment alive.
        std::thread([&] {
            hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        }).join();
        EXPECT_EQ(hr, S_OK);
        static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(OnOtherThread(), platform::Apartment::None);
}

// A thread gets its message queue when it enters a single-threaded
// apartment: what another thread posts to it before its first look is kept.
// The multithreaded apartment makes none.
TEST(Apartments, ASingleThreadedOneHasAMessageQueueFromItsStart)
{
    // The target id is passed in, since GetCurrentThreadId inside the inner thread would name the
    // poster.
    auto postFromElsewhere = [](DWORD thread) {
        BOOL posted = FALSE;
        std::thread([&] { posted = PostThreadMessageW(thread, WM_APP + 1, 7, 0); }).join();
        return posted;
    };
    std::thread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_FALSE(postFromElsewhere(GetCurrentThreadId()));
        CoUninitialize();
    }).join();
    std::thread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_TRUE(postFromElsewhere(GetCurrentThreadId()));
        // PeekMessageW makes a queue for a thread that has none, so the post has to come before it
        // for the test to prove anything.
        MSG msg{};
        EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
        EXPECT_EQ(msg.wParam, 7u);
        CoUninitialize();
    }).join();
}

}  // namespace
