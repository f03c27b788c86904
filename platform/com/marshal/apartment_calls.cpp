#include "platform/com/marshal/apartment_calls.h"

#include "platform/com/local_servers.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/com/apartments.h"
#include "platform/sync/events.h"
#include "platform/sync/handles.h"
#include "platform/sync/messages.h"
#include "platform/sync/private_messages.h"
#include "platform/sync/waits.h"

namespace platform::com::marshal {

namespace {

struct PostedApartmentJobs {
    // Guards the posted jobs and the next ticket.
    platform::Mutex lock;
    std::unordered_map<LPARAM, ApartmentJob> jobs;
    LPARAM nextTicket = 1;
};

PostedApartmentJobs& PostedJobsTable()
{
    static auto* posted = new PostedApartmentJobs();  // lives to process end
    return *posted;
}

void RunPostedApartmentJob(const MSG& msg)
{
    ApartmentJob job;
    {
        PostedApartmentJobs& posted = PostedJobsTable();
        platform::MutexLock guard(posted.lock);
        auto it = posted.jobs.find(msg.lParam);
        if (it == posted.jobs.end()) return;
        job = std::move(it->second);
        posted.jobs.erase(it);
    }
    job();
}

void InstallApartmentCallHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { platform::sync::SetApartmentCallHandler(RunPostedApartmentJob); });
}

struct ThreadWake {
    HANDLE handle = nullptr;
    ~ThreadWake()
    {
        if (handle != nullptr) CloseHandle(handle);
    }
};

thread_local ThreadWake t_threadWake;

// The incoming calls running on this thread, innermost last.
struct CallFrameState {
    bool letsWaitersIn = false;  // it waits holding nothing a waiter inside it could wait for
    bool postponed = false;      // it asked and was postponed
    bool heldBack = false;       // a call inside it was postponed because it did not let waiters in
};
thread_local std::vector<CallFrameState> t_callFrames;
thread_local std::deque<ApartmentJob> t_postponedCalls;

DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max()) return INFINITE;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return 0;
    // Real time left, in platform milliseconds.
    const double real = std::chrono::duration<double, std::milli>(deadline - now).count();
    const double scaled = real / TimeScale();
    return scaled >= 4e9 ? 0xFFFFFFF0u : static_cast<DWORD>(scaled) + 1;
}

}  // namespace

DWORD CurrentApartmentTarget()
{
    if (CurrentApartment() != Apartment::SingleThreaded) return 0;
    InstallApartmentCallHandler();
    platform::sync::EnsureCurrentThreadQueue();
    return GetCurrentThreadId();
}

bool RunInApartment(DWORD apartment, ApartmentJob job)
{
    if (apartment == 0) {
        std::thread([job = std::move(job)] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            job();
            CoUninitialize();
        }).detach();
        return true;
    }
    InstallApartmentCallHandler();
    PostedApartmentJobs& posted = PostedJobsTable();
    LPARAM ticket = 0;
    {
        platform::MutexLock guard(posted.lock);
        ticket = posted.nextTicket++;
        posted.jobs.emplace(ticket, std::move(job));
    }
    if (PostThreadMessageW(apartment, platform::sync::kApartmentCallMessage, 0, ticket)) return true;
    platform::MutexLock guard(posted.lock);
    posted.jobs.erase(ticket);
    return false;
}

HANDLE ThreadWakeEvent()
{
    if (t_threadWake.handle == nullptr) t_threadWake.handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return t_threadWake.handle;
}

bool WaitServingCalls(const std::function<bool()>& done, HANDLE wake, std::chrono::steady_clock::time_point deadline)
{
    const bool serves = CurrentApartment() == Apartment::SingleThreaded;
    for (;;) {
        if (done()) return true;
        const DWORD left = MillisecondsUntil(deadline);
        if (left == 0) return false;
        if (!serves) {
            WaitForSingleObject(wake, left);
            continue;
        }
        const DWORD woke = MsgWaitForMultipleObjects(1, &wake, FALSE, left, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, platform::sync::kApartmentCallMessage,
                                platform::sync::kApartmentCallMessage, PM_REMOVE)) {
                DispatchMessageW(&msg);
            }
        }
    }
}

IncomingCallFrame::IncomingCallFrame() { t_callFrames.emplace_back(); }

IncomingCallFrame::~IncomingCallFrame() { Leave(); }

bool IncomingCallFrame::Leave()
{
    if (m_left) return m_postponed;
    m_left = true;
    const CallFrameState state = t_callFrames.back();
    t_callFrames.pop_back();
    m_postponed = state.postponed;
    m_releases = !state.letsWaitersIn && !state.postponed;
    return m_postponed;
}

void KeepPostponed(ApartmentJob job) { t_postponedCalls.push_back(std::move(job)); }

void RunPostponedCalls()
{
    std::deque<ApartmentJob> due;
    due.swap(t_postponedCalls);
    // A call postponed again is kept for the next round.
    for (ApartmentJob& job : due) job();
}

}  // namespace platform::com::marshal

namespace platform::com {

bool PostponeCallInsideAnother(bool holdsNothingWhileWaiting)
{
    using marshal::t_callFrames;
    if (t_callFrames.empty()) return false;
    for (size_t i = 0; i + 1 < t_callFrames.size(); ++i) {
        if (!t_callFrames[i].letsWaitersIn) {
            t_callFrames[i].heldBack = true;
            t_callFrames.back().postponed = true;
            return true;
        }
    }
    marshal::CallFrameState& own = t_callFrames.back();
    own.letsWaitersIn = holdsNothingWhileWaiting;
    // A call that held others back for a first step and lets waiters in
    // from now on: the calls it held back run now, inside it. Its end would
    // not run them (a frame that lets waiters in holds nobody up).
    if (holdsNothingWhileWaiting && own.heldBack) {
        own.heldBack = false;
        marshal::RunPostponedCalls();  // pushes frames: `own` is not used after this
    }
    return false;
}

ApartmentWorkScope::ApartmentWorkScope() { marshal::t_callFrames.emplace_back(); }

ApartmentWorkScope::~ApartmentWorkScope()
{
    const marshal::CallFrameState state = marshal::t_callFrames.back();
    marshal::t_callFrames.pop_back();
    // Calls postponed inside it may be due now.
    if (!state.letsWaitersIn && !state.postponed) marshal::RunPostponedCalls();
}

}  // namespace platform::com
