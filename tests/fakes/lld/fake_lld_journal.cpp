/*
 * Keeps one process-wide journal that scripts what the fake driver answers and records what it is
 * asked. Tests fill it through SetAnswer, QueueAnswer, SetDefaultAnswer, QueueReads and
 * SetControlHook; RunControl and RunRead then record the arguments of a call, pick the next answer
 * and write it to the caller's out parameters. ControlCalls, CallsOf and ReadCalls hand back
 * copies, so a test can look at them while other threads go on calling. Reset belongs between
 * tests, because answers, reads and the hook stay until they are used up or replaced.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/base/mutex.h"
#include "tests/fakes/lld/fake_lld.h"

namespace fake_lld {
namespace {

struct Journal {
    // Guards the journal: the calls recorded, the answers queued and the reads scripted; the hook runs without it.
    platform::Mutex lock;
    std::vector<ControlCall> controlCalls J82_GUARDED_BY(lock);
    std::vector<ReadCall> readCalls J82_GUARDED_BY(lock);
    // Answers used once each, in order, per control code; they come before the standing one.
    std::map<DWORD, std::deque<ControlAnswer>> queued J82_GUARDED_BY(lock);
    std::map<DWORD, ControlAnswer> standing J82_GUARDED_BY(lock);
    // Takes the place of DefaultAnswer for codes with neither a queued nor a standing answer.
    std::optional<ControlAnswer> fallback J82_GUARDED_BY(lock);
    std::deque<ReadStep> reads J82_GUARDED_BY(lock);
    std::function<void(const ControlCall&)> hook J82_GUARDED_BY(lock);
    LONG loaded J82_GUARDED_BY(lock) = 0;
    std::vector<std::pair<std::u16string, std::u16string>> extractions;
};

// Built on first use, so a library's static object can call NoteLoaded while it is being loaded,
// whatever the order of initialisation.
Journal& TheJournal()
{
    static Journal* journal = new Journal();  // outlives every library's unload
    return *journal;
}

// Takes digits from the low end and puts each in front: 57 gives "7", then "57". The loop body
// runs before the test, so 0 gives "0" and not an empty text.
std::u16string Decimal(DWORD value)
{
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

ControlAnswer DefaultAnswer(DWORD code)
{
    ControlAnswer answer;
    if (code == 0x48000004u) {  // the open hands out the device handle
        // The answer carries the bytes of the handle value itself; RunControl cuts them to the
        // room the caller offers.
        answer.bufOut.resize(sizeof kHandle);
        std::memcpy(answer.bufOut.data(), &kHandle, sizeof kHandle);
    }
    return answer;
}

}  // namespace

// Leaves the loaded count alone: a library still loaded will subtract its one when it unloads, and
// a zeroed count would then go negative.
void Reset()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.controlCalls.clear();
    j.readCalls.clear();
    j.queued.clear();
    j.standing.clear();
    j.fallback.reset();
    j.reads.clear();
    j.hook = nullptr;
    j.extractions.clear();
}

// The text goes in as it is, so the caller escapes markup characters such as '<' and '&'.
std::u16string ErrorDocument(DWORD code, const std::u16string& text)
{
    return u"<Result><ErrorCode>" + Decimal(code) + u"</ErrorCode><Description>" + text + u"</Description></Result>";
}

void SetAnswer(DWORD code, const ControlAnswer& answer)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.standing[code] = answer;
}

// Replaces the built-in answer for the open as well, so a test that still needs the handle has to
// put it in this answer or in one for that code.
void SetDefaultAnswer(const ControlAnswer& answer)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.fallback = answer;
}

void QueueAnswer(DWORD code, const ControlAnswer& answer)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.queued[code].push_back(answer);
}

// Appends to the steps not read yet; RunRead takes one step per call from the front.
void QueueReads(const std::vector<ReadStep>& steps)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.reads.insert(j.reads.end(), steps.begin(), steps.end());
}

void SetControlHook(std::function<void(const ControlCall&)> hook)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.hook = std::move(hook);
}

std::vector<ControlCall> ControlCalls()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    return j.controlCalls;
}

std::vector<ControlCall> CallsOf(DWORD code)
{
    std::vector<ControlCall> calls = ControlCalls();
    // Filters the copy, so the journal keeps its calls, and those left stay in the order they were
    // made.
    calls.erase(std::remove_if(calls.begin(), calls.end(), [code](const ControlCall& c) { return c.code != code; }),
                calls.end());
    return calls;
}

std::vector<ReadCall> ReadCalls()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    return j.readCalls;
}

// Forgets the calls only; answers, scripted reads and the hook stay in force, unlike after Reset.
void ClearCalls()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.controlCalls.clear();
    j.readCalls.clear();
}

LONG LoadedCount()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    return j.loaded;
}

std::vector<std::pair<std::u16string, std::u16string>> HelpExtractions()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    return j.extractions;
}

// Records the call, chooses its answer under the lock, runs the hook, then fills the out
// parameters that were given. Returns 1 for success and 0 for failure.
int RunControl(void* handle, DWORD code, const WCHAR* xmlIn, BSTR* xmlOut, const void* bufIn, size_t sizeIn,
               void* bufOut, size_t* sizeOut, BSTR* error)
{
    ControlCall call;
    call.handle = handle;
    call.code = code;
    call.xmlInGiven = xmlIn != nullptr;
    if (xmlIn != nullptr) call.xmlIn = xmlIn;
    call.xmlOutGiven = xmlOut != nullptr;
    call.bufInGiven = bufIn != nullptr;
    call.sizeIn = sizeIn;
    if (bufIn != nullptr) {
        const BYTE* bytes = static_cast<const BYTE*>(bufIn);
        call.bufIn.assign(bytes, bytes + sizeIn);
    }
    call.bufOutGiven = bufOut != nullptr;
    call.sizeOutGiven = sizeOut != nullptr;
    // Read now because the caller's size is overwritten with the answer's below.
    if (sizeOut != nullptr) call.sizeOut = *sizeOut;
    call.errorGiven = error != nullptr;
    call.errorWasNull = error == nullptr || *error == nullptr;

    ControlAnswer answer;
    std::function<void(const ControlCall&)> hook;
    {
        Journal& j = TheJournal();
        platform::MutexLock guard(j.lock);
        j.controlCalls.push_back(call);
        auto queue = j.queued.find(code);
        // A used-up queue stays in the map, so finding the code is not enough; an empty one falls
        // through to the standing answer.
        if (queue != j.queued.end() && !queue->second.empty()) {
            answer = queue->second.front();
            queue->second.pop_front();
        } else if (auto standing = j.standing.find(code); standing != j.standing.end()) {
            answer = standing->second;
        } else if (j.fallback) {
            answer = *j.fallback;
        } else {
            answer = DefaultAnswer(code);
        }
        hook = j.hook;
    }
    // Runs after the lock is released, so the hook can call SetAnswer or ControlCalls, which take
    // it themselves. This call's answer is already chosen; changes count from the next call.
    if (hook) hook(call);

    if (xmlOut != nullptr && answer.xmlOut) *xmlOut = SysAllocString(answer.xmlOut->c_str());
    // With 8 bytes to answer, room for 4 copies 4 and reports 4, while a null buffer copies
    // nothing and reports 8. A scripted sizeOut changes the number reported, not the bytes copied.
    // Without a size the room is unknown, so nothing is copied.
    if (sizeOut != nullptr) {
        size_t copied = 0;
        if (bufOut != nullptr) {
            copied = std::min(*sizeOut, answer.bufOut.size());
            if (copied != 0) std::memcpy(bufOut, answer.bufOut.data(), copied);
        }
        *sizeOut = answer.sizeOut.value_or(bufOut != nullptr ? copied : answer.bufOut.size());
    }
    // A document is written on success too, with code 0, or 1 on failure, unless the answer brings
    // its own.
    if (error != nullptr) {
        const std::u16string document = answer.error.value_or(ErrorDocument(answer.succeed ? 0 : 1));
        *error = SysAllocString(document.c_str());
    }
    return answer.succeed ? 1 : 0;
}

int RunRead(void* handle, BYTE* buffer, size_t* size, BSTR* meta, DWORD* boundary)
{
    ReadCall call;
    call.handle = handle;
    call.bufferSize = size != nullptr ? *size : 0;
    call.metaWasNull = meta == nullptr || *meta == nullptr;
    call.boundaryOnEntry = boundary != nullptr ? *boundary : 0;

    ReadStep step;
    bool scripted = false;
    Journal& j = TheJournal();
    {
        platform::MutexLock guard(j.lock);
        if (!j.reads.empty()) {
            step = j.reads.front();
            j.reads.pop_front();
            scripted = true;
        }
    }
    // A read beyond the script fails, with the error document in the meta text, rather than
    // waiting for data.
    if (!scripted) {
        step.succeed = false;
        step.meta = ErrorDocument(0x8007, u"No read was scripted");
    }
    size_t copied = 0;
    if (buffer != nullptr && size != nullptr) {
        copied = std::min(*size, step.data.size());
        if (copied != 0) std::memcpy(buffer, step.data.data(), copied);
    }
    if (size != nullptr) *size = step.sizeReported.value_or(copied);
    if (meta != nullptr) *meta = SysAllocString(step.meta.c_str());
    // A step without a boundary leaves the caller's value untouched.
    if (boundary != nullptr && step.boundary) *boundary = *step.boundary;
    call.copied = copied;
    {
        // Recorded after the answer is written, since the number of bytes copied is known only
        // now; the lock is not held while copying.
        platform::MutexLock guard(j.lock);
        j.readCalls.push_back(call);
    }
    return step.succeed ? 1 : 0;
}

void NoteLoaded(bool loaded)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.loaded += loaded ? 1 : -1;
}

void RecordHelpExtraction(const WCHAR* source, const WCHAR* destination)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    // A null text is recorded as "(null)", because a string cannot be built from a null pointer.
    j.extractions.emplace_back(source != nullptr ? source : u"(null)",
                               destination != nullptr ? destination : u"(null)");
}

}  // namespace fake_lld
