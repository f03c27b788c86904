#pragma once

// Registers recording class objects for VBuffer, RasterBlocks and
// RasterBlockDescriptor in this process (CoRegisterClassObject), each over
// the real class object that COM found before, so that every component
// the code under test creates is a recording wrapper of a real one. The
// registration lasts as long as the object; the process must have COM
// initialised and the real components registered.
#include <memory>

#include "platform/com/com.h"
#include "tests/fakes/recording_rasterbuffers/call_log.h"

namespace recording_rasterbuffers {

class CRecordingFactory;

class RecordingRegistration {
public:
    RecordingRegistration();
    ~RecordingRegistration();
    RecordingRegistration(const RecordingRegistration&) = delete;
    RecordingRegistration& operator=(const RecordingRegistration&) = delete;

    // S_OK when all three classes are registered.
    HRESULT Result() const { return m_result; }
    CallLog& Log() { return *m_log; }
    const std::shared_ptr<CallLog>& SharedLog() const { return m_log; }

    // From now on, creating an instance of the class answers result (a
    // failure) and records "create <class> failed"; S_OK creates again.
    void FailCreation(REFCLSID clsid, HRESULT result);

private:
    std::shared_ptr<CallLog> m_log = std::make_shared<CallLog>();
    CRecordingFactory* m_factories[3] = {};
    DWORD m_cookies[3] = {};
    HRESULT m_result = E_FAIL;
};

}  // namespace recording_rasterbuffers
