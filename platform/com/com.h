#pragma once

// The COM stand-in: interfaces, GUIDs, apartments, local servers,
// activation, the Global Interface Table, VARIANT, SAFEARRAY and the task
// allocator.
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartments.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/guid.h"
#include "platform/com/interface_id.h"
#include "platform/com/local_servers.h"
#include "platform/com/safearray.h"
#include "platform/com/task_memory.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
