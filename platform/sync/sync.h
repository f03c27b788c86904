#pragma once

// Kernel objects: handles, events, semaphores, file mappings, waits,
// threads and the per-thread message queues; named objects shared by the
// processes of a system root.
#include "platform/sync/events.h"
#include "platform/sync/file_mappings.h"
#include "platform/sync/handles.h"
#include "platform/sync/messages.h"
#include "platform/sync/object_namespace.h"
#include "platform/sync/semaphores.h"
#include "platform/sync/threads.h"
#include "platform/sync/waits.h"
