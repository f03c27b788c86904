// Starting and stopping the process's button thread. Both run under the
// session lock; the thread itself never takes that lock, so waiting for it
// here cannot hold it up.
//
// A thread cannot be forced to end: one that is given up is told to end and
// waited for within the thread wait, and one that still runs after that is
// kept among the ending threads, which every later start and stop waits for
// again, so that no thread is left running unaccounted for.
#include <cstdlib>

#include "driver/api/lld_result_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/button_thread_context.h"
#include "driver/session/device_object_names.h"
#include "driver/session/process_session_state.h"
#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

namespace {

// Tells the thread to end and waits for it up to `wait`; true when it ended.
bool EndThread(HANDLE thread, HANDLE endEvent, DWORD wait)
{
    SetEvent(endEvent);
    return WaitWithMessagePump(thread, wait) == WAIT_OBJECT_0;
}

// Closes the handles of the ending threads that have ended within `wait`.
void WaitForEndingThreads(ProcessSessionState& process, DWORD wait) J82_REQUIRES(SessionLock())
{
    std::vector<HANDLE>& ending = process.endingButtonThreads;
    for (auto it = ending.begin(); it != ending.end();) {
        if (WaitWithMessagePump(*it, wait) == WAIT_OBJECT_0) {
            CloseHandle(*it);
            it = ending.erase(it);
        } else {
            ++it;
        }
    }
}

// How long the process's end waits for each button thread.
constexpr DWORD kExitThreadWait = 10000;

// At the process's end (before the static objects the threads use are
// destroyed): the running button thread and every thread still ending are
// told to end and waited for, bounded.
void EndButtonThreadsAtExit()
{
    // At an unload the device list may have gone first and freed the state:
    // it does so only when no button thread is left.
    if (!ProcessSessionStateHeld()) return;
    SessionLock().lock();
    ProcessSessionState& process = ProcessSession();
    if (process.buttonThread != nullptr && process.hButtonThread != nullptr) {
        SetEvent(process.buttonThread->hEndEvent);
        process.endingButtonThreads.push_back(process.hButtonThread);
        process.hButtonThread = nullptr;
    }
    for (HANDLE thread : process.endingButtonThreads) {
        WaitForSingleObject(thread, kExitThreadWait);
        CloseHandle(thread);
    }
    process.endingButtonThreads.clear();
    SessionLock().unlock();
}

}  // namespace

void CPYREngineLLD::StartButtonThread()
{
    ProcessSessionState& process = ProcessSession();
    // Registered with the first thread, so it runs before the destructors
    // of every static object made before it.
    static const bool exitHandlerRegistered = std::atexit(EndButtonThreadsAtExit) == 0;
    (void)exitHandlerRegistered;
    if ((m_pSettings->InquiryData().Get(InquiryField::AbilityEx2) & InquiryBit::ReportsButtonEvents) == 0) return;
    if (process.buttonThreadRunning || m_hButtonThreadEvent == nullptr) return;
    // Taking the event is what admits one button thread per scanner.
    if (WaitForSingleObject(m_hButtonThreadEvent, 0) != WAIT_OBJECT_0) return;
    WaitForEndingThreads(process, 0);

    process.buttonThreadRunning = true;
    process.buttonThreadStatus = LLD_ERR_OK;
    auto context = std::make_shared<ButtonThreadContext>(m_strDevicePath, ButtonThreadEventName(m_strDevicePath));
    bool started = false;
    if (context->hEndEvent == nullptr) {
        LOG_ERROR_MSG(u"OpenScanner failed to create m_hThreadEndEvent");
        process.buttonThreadStatus = LLD_ERR_INTERNAL;
    } else if (context->hStartEvent == nullptr) {
        LOG_ERROR_MSG(u"OpenScanner failed to create m_hThreadStartEvent");
        process.buttonThreadStatus = LLD_ERR_INTERNAL;
    } else {
        ResetEvent(context->hEndEvent);
        ResetEvent(context->hStartEvent);
        HANDLE thread = StartButtonsThread(context);
        if (thread == nullptr) {
            LOG_ERROR_MSG(u"OpenScanner failed because CreateThread failed with %d", ::GetLastError());
            process.buttonThreadStatus = LLD_ERR_NO_MEMORY;
        } else {
            process.hButtonThread = thread;
            process.buttonThread = context;
            const bool signalled = WaitWithMessagePump(context->hStartEvent, m_dwThreadWait) == WAIT_OBJECT_0;
            if (signalled && context->status == LLD_ERR_OK) {
                started = true;
            } else {
                process.buttonThreadStatus = LLD_ERR_INTERNAL;
                if (!EndThread(thread, context->hEndEvent, m_dwThreadWait)) {
                    LOG_ERROR_MSG(u"OpenScanner failed because button thread is not responding for %dmS",
                                  static_cast<int>(m_dwThreadWait));
                    process.endingButtonThreads.push_back(thread);
                    process.hButtonThread = nullptr;
                }
            }
        }
    }
    if (started) return;
    // A button thread that did not start only loses the buttons.
    if (process.hButtonThread != nullptr) CloseHandle(process.hButtonThread);
    process.hButtonThread = nullptr;
    process.buttonThread.reset();
    process.buttonThreadRunning = false;
    SetEvent(m_hButtonThreadEvent);
}

bool CPYREngineLLD::StopButtonThread(const char16_t* notRespondingFormat)
{
    ProcessSessionState& process = ProcessSession();
    WaitForEndingThreads(process, m_dwThreadWait);
    if (!process.buttonThreadRunning) return false;
    bool abandoned = false;
    if (process.buttonThread != nullptr && process.hButtonThread != nullptr &&
        !EndThread(process.hButtonThread, process.buttonThread->hEndEvent, m_dwThreadWait)) {
        // Left to end on its end event, its context kept alive by its own
        // share, and waited for again by the next start or stop.
        LOG_ERROR_MSG(notRespondingFormat, static_cast<int>(m_dwThreadWait));
        process.endingButtonThreads.push_back(process.hButtonThread);
        process.hButtonThread = nullptr;
        abandoned = true;
    }
    if (process.hButtonThread != nullptr) CloseHandle(process.hButtonThread);
    process.hButtonThread = nullptr;
    process.buttonThread.reset();
    process.buttonThreadRunning = false;
    if (m_hButtonThreadEvent != nullptr) SetEvent(m_hButtonThreadEvent);
    return abandoned;
}
