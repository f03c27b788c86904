#pragma once

// The module's diagnostics sink: a thread of its own connects the module's
// logging to the diagnostics-configuration server (the sink is published in
// the module's holder) and keeps the connection until the module stops it.
// Without the server the holder stays empty and the module logs nothing.
// Start and stop are called from the module's start and stop paths, never
// at the same time.
#include "platform/windows.h"

// Starts the thread once (until the next stop) and returns when it has
// published a sink or given up, or after 10000 ms when the server does not
// answer (the thread then goes on alone).
void StartDiagSink(const WCHAR* company, const WCHAR* application);
// Stops the thread: waits up to 10000 ms for it and otherwise leaves it to
// end by itself. Without a start (or a second time) it does nothing.
void StopDiagSink();

// Threads of this module's sink that have not ended yet, one that a stop
// gave up on included.
LONG DiagSinkThreadsRunning();
