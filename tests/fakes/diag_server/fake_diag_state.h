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
    platform::Mutex lock;
    platform::ConditionVariable changed;
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> emitterPaths;
    std::map<std::u16string, std::vector<std::u16string>> categories;
    std::map<std::pair<std::u16string, std::u16string>, LONG> levels;
    std::map<Call, Injected> failures;
    std::set<Call> blocked;
    std::map<Call, int> waiting;
    std::map<Call, LONG> counts;
    std::u16string lastCompany;
    std::vector<CFakeDiagConfig*> objects;
    LONG connections = 0;
};

State& TheState();

// Every call of the server starts here: counted, held while blocked, then
// S_OK or the injected failure.
HRESULT EnterCall(Call call);

}  // namespace fake_diag
