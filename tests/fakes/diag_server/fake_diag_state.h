#pragma once

// Internal: the fake server's process-wide state.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/mutex.h"
#include "tests/fakes/diag_server/fake_diag_server.h"

class CFakeDiagConfig;

namespace fake_diag {

struct Injected {
    HRESULT hr;
    int remaining;  // negative: without end
};

struct State {
    // Guards the whole state; a blocked call waits on changed with it until released.
    platform::Mutex lock;
    platform::ConditionVariable changed;
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> emitterPaths J82_GUARDED_BY(lock);
    std::map<std::u16string, std::vector<std::u16string>> categories J82_GUARDED_BY(lock);
    std::map<std::pair<std::u16string, std::u16string>, LONG> levels J82_GUARDED_BY(lock);
    std::map<Call, Injected> failures J82_GUARDED_BY(lock);
    std::set<Call> blocked J82_GUARDED_BY(lock);
    std::map<Call, int> waiting J82_GUARDED_BY(lock);
    std::map<Call, LONG> counts J82_GUARDED_BY(lock);
    std::u16string lastCompany;
    std::vector<CFakeDiagConfig*> objects;
    LONG connections = 0;
};

State& TheState();

// Every call of the server starts here: counted, held while blocked, then
// S_OK or the injected failure.
HRESULT EnterCall(Call call);

}  // namespace fake_diag
