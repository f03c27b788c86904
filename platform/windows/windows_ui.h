#pragma once

// The window tree and the pump of a toolkit's own events.
#include "platform/windows/foreign_event_pump.h"
#include "platform/windows/window_tree.h"
#include "platform/windows/window_types.h"
