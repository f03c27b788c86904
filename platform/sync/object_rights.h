#pragma once

// Internal: the rights a handle of a named object is granted, with the
// generic rights mapped onto the object's own as Windows maps them.
#include "platform/base/access_rights.h"
#include "platform/base/win_types.h"

namespace platform::sync {

struct ObjectRights {
    DWORD read;
    DWORD write;
    DWORD execute;
    DWORD all;
};

// Events and semaphores: query state 1, modify state 2.
constexpr ObjectRights kEventRights{STANDARD_RIGHTS_READ | 0x0001, STANDARD_RIGHTS_WRITE | 0x0002,
                                    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, 0x001F0003};
constexpr ObjectRights kSemaphoreRights = kEventRights;
// Mappings: query 1, map write 2, map read 4, map execute 8, extend 0x10.
constexpr ObjectRights kMappingRights{STANDARD_RIGHTS_READ | 0x0001 | 0x0004, STANDARD_RIGHTS_WRITE | 0x0002,
                                      STANDARD_RIGHTS_EXECUTE | 0x0008, 0x000F001F};

// The specific rights of desired: generic rights mapped, MAXIMUM_ALLOWED
// standing for every right, anything the object does not know dropped.
inline DWORD MapRights(DWORD desired, const ObjectRights& rights)
{
    DWORD out = desired & (rights.all | SYNCHRONIZE);
    if ((desired & GENERIC_READ) != 0) out |= rights.read;
    if ((desired & GENERIC_WRITE) != 0) out |= rights.write;
    if ((desired & GENERIC_EXECUTE) != 0) out |= rights.execute;
    if ((desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0) out |= rights.all;
    return out;
}

}  // namespace platform::sync
