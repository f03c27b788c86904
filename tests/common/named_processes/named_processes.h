#pragma once

// The helper program of the named-object tests, started in the test's
// system root with a list of steps (named_helper.cpp says which).
#include <string>

#include "platform/files/files.h"
#include "platform/sync/sync.h"

namespace j82test {

class NamedHelper {
public:
    // Starts the helper; Started() is false when it could not be.
    explicit NamedHelper(const std::string& steps);
    ~NamedHelper();
    NamedHelper(const NamedHelper&) = delete;
    NamedHelper& operator=(const NamedHelper&) = delete;

    bool Started() const { return m_info.hProcess != nullptr; }
    HANDLE Process() const { return m_info.hProcess; }
    DWORD Id() const { return m_info.dwProcessId; }
    // Waits for the end (60 s at most) and answers the exit code: 0 when
    // every step passed; 259 when it did not end.
    DWORD Finish();

private:
    PROCESS_INFORMATION m_info{};
};

}  // namespace j82test
