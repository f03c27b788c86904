#pragma once

// Calls into the diagnostics-configuration server: a failure HRESULT is
// raised as an exception at the call and caught inside the sink, never
// beyond it.
#include "platform/base/win_types.h"

struct DiagServerError {
    HRESULT hr;
};

inline void CheckServerCall(HRESULT hr)
{
    if (hr < 0) throw DiagServerError{hr};
}
