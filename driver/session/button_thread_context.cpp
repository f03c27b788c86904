/*
 * Makes and closes the events a button thread uses, and launches that thread. The context crosses
 * into the thread as a heap-allocated shared_ptr, which the entry function takes back and frees,
 * so starter and thread each hold a share of their own.
 */
#include "driver/session/button_thread_context.h"

#include "driver/session/named_session_objects.h"
#include "platform/sync/sync.h"

ButtonThreadContext::ButtonThreadContext(const std::u16string& path, const std::u16string& buttonThreadEventName)
    : devicePath(path)
{
    // Failure leaves a null handle instead of throwing, so callers must check before using the
    // events.
    hEndEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hStartEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hButtonThreadEvent = CreateOrOpenSessionEvent(buttonThreadEventName, true);
}

ButtonThreadContext::~ButtonThreadContext()
{
    for (HANDLE h : {hStartEvent, hEndEvent, hButtonThreadEvent}) {
        if (h != nullptr) CloseHandle(h);
    }
}

namespace {

DWORD ButtonsThreadEntry(LPVOID parameter)
{
    std::unique_ptr<std::shared_ptr<ButtonThreadContext>> owned(
        static_cast<std::shared_ptr<ButtonThreadContext>*>(parameter));
    return ButtonsThread(std::move(*owned));
}

}  // namespace

HANDLE StartButtonsThread(const std::shared_ptr<ButtonThreadContext>& context)
{
    auto* parameter = new std::shared_ptr<ButtonThreadContext>(context);
    HANDLE thread = CreateThread(nullptr, 0, ButtonsThreadEntry, parameter, 0, nullptr);
    if (thread == nullptr) {
        // With no thread to take the parameter over, it is freed here; the error is saved because
        // the delete may change it.
        const DWORD error = ::GetLastError();
        delete parameter;
        SetLastError(error);
    }
    return thread;
}
