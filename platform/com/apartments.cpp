#include "platform/com/apartments.h"

#include <atomic>

#include "platform/base/failure_injection.h"
#include "platform/base/win_errors.h"
#include "platform/sync/private_messages.h"

namespace {

struct ThreadApartment {
    platform::Apartment kind = platform::Apartment::None;
    ULONG count = 0;
};

thread_local ThreadApartment t_apartment;

// Threads in the multithreaded apartment, and threads in any apartment.
std::atomic<LONG> g_multithreaded{0};
std::atomic<LONG> g_initialised{0};

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::CoInitializeEx, injected)) {
        return static_cast<HRESULT>(injected);
    }
    const platform::Apartment wanted = (coInit & COINIT_APARTMENTTHREADED) != 0 ? platform::Apartment::SingleThreaded
                                                                                : platform::Apartment::MultiThreaded;
    ThreadApartment& mine = t_apartment;
    if (mine.count > 0) {
        if (mine.kind != wanted) return RPC_E_CHANGED_MODE;
        ++mine.count;
        return S_FALSE;
    }
    mine.kind = wanted;
    mine.count = 1;
    // A single-threaded apartment has a message queue from its start (the
    // window COM makes for it gives the thread one), so messages posted to
    // the thread before its first look at the queue are kept.
    if (wanted == platform::Apartment::SingleThreaded) platform::sync::EnsureCurrentThreadQueue();
    g_initialised.fetch_add(1);
    if (wanted == platform::Apartment::MultiThreaded) g_multithreaded.fetch_add(1);
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    ThreadApartment& mine = t_apartment;
    if (mine.count == 0) return;
    if (--mine.count > 0) return;
    if (mine.kind == platform::Apartment::MultiThreaded) g_multithreaded.fetch_sub(1);
    mine.kind = platform::Apartment::None;
    g_initialised.fetch_sub(1);
}

namespace platform {

Apartment CurrentApartment()
{
    if (t_apartment.count > 0) return t_apartment.kind;
    return g_multithreaded.load() > 0 ? Apartment::ImplicitMultiThreaded : Apartment::None;
}

namespace com {
bool ThreadHasApartment() { return CurrentApartment() != Apartment::None; }
}  // namespace com

}  // namespace platform
