/*
 * Holds the state that the tests script and the server's calls consult, all behind one lock.
 * EnterCall is where the two sides meet: it counts a call, holds it while its kind is blocked, and
 * then applies any injected failure. The condition variable works in both directions, announcing
 * that a call has begun to wait and that blocks were lifted. A test calls BlockCall, starts the
 * call on another thread, uses WaitUntilBlocked, and ends with UnblockCalls.
 */
#include "tests/fakes/diag_server/fake_diag_state.h"
#include "platform/base/mutex.h"

#include <chrono>

namespace fake_diag {

namespace {
// A block never outlives a broken test by much.
constexpr auto kLongestBlock = std::chrono::seconds(120);
}  // namespace

State& TheState()
{
    // Never deleted, so threads and objects that last until process exit can still use the lock.
    static auto* state = new State();
    return *state;
}

HRESULT EnterCall(Call call)
{
    State& s = TheState();
    platform::UniqueMutexLock guard(s.lock);
    // Counted before the wait, so CallCount includes calls that are still held or will fail.
    ++s.counts[call];
    if (s.blocked.count(call) != 0) {
        ++s.waiting[call];
        s.changed.notify_all();
        // The lock is free during the wait, and after kLongestBlock the call goes on even if still
        // blocked. Failures are looked up afterwards, so a FailCall made meanwhile applies to the
        // held call.
        s.changed.wait_for(guard, kLongestBlock, [&]() J82_REQUIRES(s.lock) { return s.blocked.count(call) == 0; });
        --s.waiting[call];
    }
    auto it = s.failures.find(call);
    if (it == s.failures.end()) return S_OK;
    const HRESULT hr = it->second.hr;
    // With times = 2 the first call leaves 1, the second reaches 0 and removes the entry, and the
    // third succeeds. A negative count is never lowered.
    if (it->second.remaining > 0 && --it->second.remaining == 0) s.failures.erase(it);
    return hr;
}

void Reset()
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.emitterPaths.clear();
    s.categories.clear();
    s.levels.clear();
    s.failures.clear();
    s.blocked.clear();
    s.counts.clear();
    s.lastCompany.clear();
    // Wakes the held calls, whose blocks are now gone. The waiting counts are not cleared above
    // because each held call lowers its own.
    s.changed.notify_all();
}

void SetEmitterPath(const std::u16string& company, const std::u16string& application, const std::u16string& path)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.emitterPaths[{company, application}] = path;
}

void SetCategories(const std::u16string& application, const std::vector<std::u16string>& names)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.categories[application] = names;
}

void SetLevel(const std::u16string& application, const std::u16string& category, LONG level)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.levels[{application, category}] = level;
}

void FailCall(Call call, HRESULT hr, int times)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    if (times == 0) s.failures.erase(call);
    else s.failures[call] = Injected{hr, times};
}

void BlockCall(Call call)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.blocked.insert(call);
}

void UnblockCalls()
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    s.blocked.clear();
    s.changed.notify_all();
}

bool WaitUntilBlocked(Call call, DWORD realMs)
{
    State& s = TheState();
    platform::UniqueMutexLock guard(s.lock);
    return s.changed.wait_for(guard, std::chrono::milliseconds(realMs),
                              [&]() J82_REQUIRES(s.lock) { return s.waiting[call] > 0; });
}

LONG CallCount(Call call)
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    return s.counts[call];
}

std::u16string LastCompany()
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    return s.lastCompany;
}

LONG LiveObjects()
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    return static_cast<LONG>(s.objects.size());
}

LONG Connections()
{
    State& s = TheState();
    platform::MutexLock guard(s.lock);
    return s.connections;
}

}  // namespace fake_diag
