// Starting and stopping the process's button thread. Both run under the
// session lock; the thread itself never takes that lock, so waiting for it
// here cannot hold it up.
#include "driver/api/lld_result_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/button_thread_context.h"
#include "driver/session/device_object_names.h"
#include "driver/session/process_session_state.h"
#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

namespace {

constexpr BYTE kReportsButtonEvents = 0x04;  // identity byte 51

}  // namespace

void CPYREngineLLD::StartButtonThread()
{
    ProcessSessionState& process = ProcessSession();
    if ((m_pSettings->InquiryData().Get(ByteField{51}) & kReportsButtonEvents) == 0) return;
    if (process.buttonThreadRunning || m_hButtonThreadEvent == nullptr) return;
    // Taking the event is what admits one button thread per scanner.
    if (WaitForSingleObject(m_hButtonThreadEvent, 0) != WAIT_OBJECT_0) return;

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
                SetEvent(context->hEndEvent);
                if (WaitWithMessagePump(thread, 0) != WAIT_OBJECT_0) {
                    LOG_ERROR_MSG(u"OpenScanner failed because button thread is not responding for %dmS",
                                  static_cast<int>(m_dwThreadWait));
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
    if (!process.buttonThreadRunning) return false;
    bool abandoned = false;
    if (process.buttonThread != nullptr) {
        SetEvent(process.buttonThread->hEndEvent);
        if (process.hButtonThread != nullptr &&
            WaitWithMessagePump(process.hButtonThread, m_dwThreadWait) != WAIT_OBJECT_0) {
            // The thread cannot be forced to end: it is left to end on its
            // end event, with its context kept alive by its own share.
            LOG_ERROR_MSG(notRespondingFormat, static_cast<int>(m_dwThreadWait));
            abandoned = true;
        }
    }
    if (process.hButtonThread != nullptr) CloseHandle(process.hButtonThread);
    process.hButtonThread = nullptr;
    process.buttonThread.reset();
    process.buttonThreadRunning = false;
    if (m_hButtonThreadEvent != nullptr) SetEvent(m_hButtonThreadEvent);
    return abandoned;
}
