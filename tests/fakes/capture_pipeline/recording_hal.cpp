/*
 * Serves scripted HAL objects through COM class factories and writes down what callers do with
 * them. RecordingHalClasses registers one factory per class identifier; COM calls its
 * CreateInstance, which makes a CRecordingHal, and each HAL method adds a line to the log and then
 * asks the log for its result. Factories and objects share one log and one live count through
 * shared_ptr, so an object released after RecordingHalClasses has gone still has both. Tests
 * script answers before the calls they are meant for, and read the lines afterwards.
 */
#include "tests/fakes/capture_pipeline/recording_hal.h"

#include <cstdio>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/dispatch_impl.h"
#include "platform/com/class_factory.h"

namespace capture_pipeline {

void RecordingHalLog::Add(const std::string& line)
{
    platform::MutexLock guard(m_lock);
    m_calls.push_back(line);
}

std::vector<std::string> RecordingHalLog::Calls() const
{
    platform::MutexLock guard(m_lock);
    return m_calls;
}

void RecordingHalLog::Clear()
{
    platform::MutexLock guard(m_lock);
    m_calls.clear();
}

void RecordingHalLog::Answer(const std::string& key, HRESULT result)
{
    platform::MutexLock guard(m_lock);
    m_answers[key] = result;
}

void RecordingHalLog::AnswerOnce(const std::string& key, HRESULT result)
{
    platform::MutexLock guard(m_lock);
    // One-time answers queue up per key and are used in the order they were given.
    m_once[key].push_back(result);
}

// Takes a one-time answer first, then the lasting one, then S_OK. After Answer("Read", S_FALSE)
// and AnswerOnce("Read", E_FAIL), the first Read gets E_FAIL and the following ones S_FALSE.
HRESULT RecordingHalLog::AnswerFor(const std::string& key)
{
    platform::MutexLock guard(m_lock);
    auto once = m_once.find(key);
    // A used-up queue stays in the map, so finding the key is not enough.
    if (once != m_once.end() && !once->second.empty()) {
        const HRESULT hr = once->second.front();
        once->second.pop_front();
        return hr;
    }
    auto lasting = m_answers.find(key);
    return lasting != m_answers.end() ? lasting->second : S_OK;
}

void RecordingHalLog::OnRead(std::function<void(BSTR, BSTR, LONG)> action)
{
    platform::MutexLock guard(m_lock);
    m_onRead = std::move(action);
}

void RecordingHalLog::RunRead(BSTR raster, BSTR meta, LONG level)
{
    // The action is copied under the lock and run without it, so it may itself call the log, whose
    // methods take the same lock.
    std::function<void(BSTR, BSTR, LONG)> action;
    {
        platform::MutexLock guard(m_lock);
        action = m_onRead;
    }
    if (action) action(raster, meta, level);
}

std::string ControlKey(LONG controlWord)
{
    char text[32];
    // Eight upper-case digits, zero padded: 8 gives "Control 0x00000008". A script key must match
    // this text exactly, so build it with this function.
    std::snprintf(text, sizeof text, "Control 0x%08X", static_cast<unsigned>(controlWord));
    return text;
}

namespace {

// Joined by append: a literal + temporary string draws a false -Wrestrict
// from g++ 12 at -O2 and above.
std::string Quoted(BSTR text)
{
    // A null string is written without quotes, which keeps it apart from an empty one, written as
    // a pair of quotes.
    return text == nullptr ? "null" : std::string("\"").append(platform::Narrow(text)).append("\"");
}

std::string GuidName(REFCLSID clsid)
{
    // The extra element leaves room for the terminating zero.
    WCHAR text[kGuidTextLength + 1] = {};
    StringFromGUID2(clsid, text, kGuidTextLength + 1);
    return platform::Narrow(text);
}

// Each object adds itself to the shared live count for as long as it exists, so a reference leaked
// by the code under test shows as a count that does not return to zero.
class CRecordingHal : public IDispatchImpl<IPYRHAL, &IID_IPYRHAL> {
public:
    CRecordingHal(std::shared_ptr<RecordingHalLog> log, std::shared_ptr<std::atomic<LONG>> live)
        : m_log(std::move(log)), m_live(std::move(live))
    {
        ++*m_live;
    }
    virtual ~CRecordingHal() { --*m_live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, IID_IPYRHAL))
            return E_NOINTERFACE;
        *object = static_cast<IPYRHAL*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override
    {
        m_log->Add("LockScanner(" + std::to_string(lPID) + ", " + std::to_string(dwTimeout) + ")");
        // The status pointer is optional; where given, it is set to 0 even if the scripted result
        // is a failure.
        if (lpStatus != nullptr) *lpStatus = 0;
        return m_log->AnswerFor("LockScanner");
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) override
    {
        m_log->Add("UnlockScanner()");
        if (lpStatus != nullptr) *lpStatus = 0;
        return m_log->AnswerFor("UnlockScanner");
    }
    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                      VARIANT* pvBufOut) override
    {
        char word[16];
        std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(lCC));
        std::string line = std::string("Control(") + word + ", " + Quoted(strXMLIn);
        // The input value is recorded just for VT_UI4; a variant of another type leaves no trace
        // in the line.
        if (pvBufIn != nullptr && pvBufIn->vt == VT_UI4) line += ", in=" + std::to_string(pvBufIn->ulVal);
        // Flags a missing output string or buffer variant. A null input string is not flagged,
        // since Quoted already shows it.
        if (strXMLOut == nullptr || pvBufIn == nullptr || pvBufOut == nullptr) line += ", null argument";
        m_log->Add(line + ")");
        const HRESULT hr = m_log->AnswerFor(ControlKey(lCC));
        // Needs S_OK itself, not just a success code, and leaves a string the caller already put
        // there untouched. The new BSTR belongs to the caller, who frees it.
        if (hr == S_OK && strXMLOut != nullptr && *strXMLOut == nullptr) *strXMLOut = SysAllocString(u"<Answered/>");
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override
    {
        m_log->Add("Read(" + Quoted(strMMRasterName) + ", " + Quoted(strMMMetaData) + ", " +
                   std::to_string(lSessionBoundary) + ")");
        // The line is logged before the action, so whatever the action logs comes after it. The
        // answer is looked up last, which lets the action script the result of the very Read it
        // runs in.
        m_log->RunRead(strMMRasterName, strMMMetaData, lSessionBoundary);
        return m_log->AnswerFor("Read");
    }

private:
    std::shared_ptr<RecordingHalLog> m_log;
    std::shared_ptr<std::atomic<LONG>> m_live;
    std::atomic<LONG> m_refs{0};
};

// Carries the class identifier it was registered for, because the objects made are alike and the
// "create" line alone tells which class was asked for.
class CRecordingHalFactory : public IClassFactory {
public:
    CRecordingHalFactory(REFCLSID clsid, std::shared_ptr<RecordingHalLog> log, std::shared_ptr<std::atomic<LONG>> live)
        : m_clsid(clsid), m_log(std::move(log)), m_live(std::move(live))
    {
    }
    virtual ~CRecordingHalFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // Refused before the log is touched: no line is added and no one-time "create" answer is
        // used up.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // Asked first because the line tells whether creation failed.
        const HRESULT created = m_log->AnswerFor("create");
        m_log->Add("create " + GuidName(m_clsid) + (FAILED(created) ? " failed" : ""));
        if (FAILED(created)) return created;
        // This reference keeps the object alive during QueryInterface. If the interface is
        // refused, the object is deleted on return and the live count falls again.
        CComPtr<IPYRHAL> made(new CRecordingHal(m_log, m_live));
        return made->QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    CLSID m_clsid;
    std::shared_ptr<RecordingHalLog> m_log;
    std::shared_ptr<std::atomic<LONG>> m_live;
    std::atomic<LONG> m_refs{0};
};

}  // namespace

RecordingHalClasses::RecordingHalClasses(const std::vector<CLSID>& classes)
{
    for (const CLSID& clsid : classes) {
        CComPtr<IClassFactory> factory(new CRecordingHalFactory(clsid, m_log, m_live));
        DWORD cookie = 0;
        // COM holds its own reference to the factory until it is revoked, so the local pointer may
        // go. REGCLS_MULTIPLEUSE lets one registration serve repeated creations.
        const HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // A failure does not end the loop: the other classes are still registered, and Result
        // reports the last failure.
        if (FAILED(hr)) m_result = hr;
        else m_cookies.push_back(cookie);
    }
}

RecordingHalClasses::~RecordingHalClasses()
{
    // Stops new creations; objects already handed out live on until their callers release them.
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
}

LONG RecordingHalClasses::LiveObjects() const { return m_live->load(); }

}  // namespace capture_pipeline
