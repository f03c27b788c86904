#pragma once

// What a button thread works with, owned jointly by the thread and the
// process's session state: the thread never reaches back into the driver
// object that started it (that object may be closed and destroyed while the
// thread still runs), so everything it needs is copied or opened here.
//
// The handles belong to the context and are closed when its last owner lets
// go; a thread that does not stop in time keeps them alive until it ends.
#include <atomic>
#include <memory>
#include <string>

#include "platform/windows.h"
#include "support/logging/log_client.h"

// The thread's own logger, under the model driver's feature name.
class CButtonThreadLog {
    J82_LOG_CLIENT_METHODS(u"PYR J82 LLD")
};

struct ButtonThreadContext {
    ButtonThreadContext(const std::u16string& devicePath, const std::u16string& buttonThreadEventName);
    ~ButtonThreadContext();
    ButtonThreadContext(const ButtonThreadContext&) = delete;
    ButtonThreadContext& operator=(const ButtonThreadContext&) = delete;

    // True when every handle could be made.
    bool Complete() const { return hStartEvent != nullptr && hEndEvent != nullptr; }

    const std::u16string devicePath;
    // Unnamed auto-reset events: set by the thread once it runs (and again
    // as it ends), set by the stopper to end it.
    HANDLE hStartEvent = nullptr;
    HANDLE hEndEvent = nullptr;
    // The thread's own handle of the button-thread event, set as it ends so
    // that another opener may start a button thread.
    HANDLE hButtonThreadEvent = nullptr;
    // The result the thread reports at its start.
    std::atomic<DWORD> status{0};
    CButtonThreadLog log;
};

// The thread procedure: runs until the end event is set.
DWORD ButtonsThread(std::shared_ptr<ButtonThreadContext> context);

// Starts ButtonsThread on a thread of its own that shares the context.
// Null, with the system error, when the thread could not be made.
HANDLE StartButtonsThread(const std::shared_ptr<ButtonThreadContext>& context);
