#include <gtest/gtest.h>

#include <thread>

#include "platform/com/com.h"
#include "tests/platform_com/counted_object.h"

namespace {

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
        ComApartment mta;
        ASSERT_EQ(mta.Result(), S_OK);
        EXPECT_EQ(platform::CurrentApartment(), platform::Apartment::MultiThreaded);
        EXPECT_EQ(OnOtherThread(), platform::Apartment::ImplicitMultiThreaded);
        HRESULT hr = E_FAIL;
        std::thread([&] {
            hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        }).join();
        EXPECT_EQ(hr, S_OK);
        static_cast<IUnknown*>(object)->Release();
    }
    EXPECT_EQ(OnOtherThread(), platform::Apartment::None);
}

}  // namespace
