#pragma once

// A recording HAL service for one-process tests: class objects registered
// in the test's process as local servers of the service's classes, so
// that the in-process HAL's CoCreateInstance reaches them without a
// second process. Every object records each call, one line each, in the
// log all of them share:
//   create {13C72292-CC4F-4BAD-B085-9AEFDCF2214F}
//   Control(0x00000023, null, in=4242)
//   Control(0x0000000E, "<HAL_CLSID>...</HAL_CLSID>")
//   LockScanner(4242, 5000)
//   UnlockScanner()
//   Read("Raster", "Meta", 3)
// Answers are S_OK unless told otherwise per method ("LockScanner",
// "UnlockScanner", "Read") or per control word ("Control 0x00000008").
// Thread safe.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hal/api/pyrhal.h"
#include "platform/base/mutex.h"
#include "platform/com/atl/atl.h"

namespace capture_pipeline {

class RecordingHalLog {
public:
    void Add(const std::string& line);
    std::vector<std::string> Calls() const;
    void Clear();

    // Every call of the key answers result from now on.
    void Answer(const std::string& key, HRESULT result);
    // The next call of the key answers result (before any lasting answer).
    void AnswerOnce(const std::string& key, HRESULT result);
    HRESULT AnswerFor(const std::string& key);

    // What a Read does besides answering (writes the page, the record).
    void OnRead(std::function<void(BSTR raster, BSTR meta, LONG level)> action);
    void RunRead(BSTR raster, BSTR meta, LONG level);

private:
    // Guards the calls recorded, the answers scripted and the read callback.
    mutable platform::Mutex m_lock;
    std::vector<std::string> m_calls J82_GUARDED_BY(m_lock);
    std::map<std::string, HRESULT> m_answers J82_GUARDED_BY(m_lock);
    std::map<std::string, std::deque<HRESULT>> m_once J82_GUARDED_BY(m_lock);
    std::function<void(BSTR, BSTR, LONG)> m_onRead J82_GUARDED_BY(m_lock);
};

// The key of a control word: "Control 0x0000000E".
std::string ControlKey(LONG controlWord);

// Registers the recording classes for the given class identifiers while it
// lives; COM must be initialised in the process.
class RecordingHalClasses {
public:
    explicit RecordingHalClasses(const std::vector<CLSID>& classes);
    ~RecordingHalClasses();
    RecordingHalClasses(const RecordingHalClasses&) = delete;
    RecordingHalClasses& operator=(const RecordingHalClasses&) = delete;

    HRESULT Result() const { return m_result; }
    RecordingHalLog& Log() { return *m_log; }
    // Objects made and not yet released.
    LONG LiveObjects() const;

private:
    std::shared_ptr<RecordingHalLog> m_log = std::make_shared<RecordingHalLog>();
    std::shared_ptr<std::atomic<LONG>> m_live = std::make_shared<std::atomic<LONG>>(0);
    std::vector<DWORD> m_cookies;
    HRESULT m_result = S_OK;
};

}  // namespace capture_pipeline
