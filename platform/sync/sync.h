#pragma once

// Kernel objects of one process: handles, events, waits, threads and the
// per-thread message queues.
#include "platform/sync/events.h"
#include "platform/sync/handles.h"
#include "platform/sync/messages.h"
#include "platform/sync/threads.h"
#include "platform/sync/waits.h"
