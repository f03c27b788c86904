#pragma once

// Events. Unnamed events are local to the process; named events live in
// the system root's table of named objects and are shared by every process
// of that root (object_namespace.h has the rules of names and lifetimes).
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

constexpr DWORD EVENT_QUERY_STATE = 0x0001;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

extern "C" {
// A name that exists opens that event with every right (the reset mode and
// state given are then ignored) and sets ERROR_ALREADY_EXISTS; a new one
// sets the last error to 0.
J82_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                     LPCWSTR name);
// The handle has the rights asked for (generic rights mapped): waiting
// needs SYNCHRONIZE, SetEvent and ResetEvent need EVENT_MODIFY_STATE.
J82_PLATFORM_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
J82_PLATFORM_API BOOL SetEvent(HANDLE event);
J82_PLATFORM_API BOOL ResetEvent(HANDLE event);
}
