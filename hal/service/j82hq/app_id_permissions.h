#pragma once

// The launch and access permissions of the service's AppID: a
// self-relative security descriptor whose owner and group are the user of
// the registering process's token (the thread's when it impersonates) and
// whose access list grants COM execution to Everyone, so that clients of
// every account reach the service.
#include <vector>

#include "platform/windows.h"

constexpr DWORD COM_RIGHTS_EXECUTE = 1;

// S_OK with the descriptor's bytes; a failure when the token cannot be
// read or holds no valid user SID (HRESULT of ERROR_INVALID_SID).
HRESULT BuildAppIdPermissions(std::vector<BYTE>& descriptor);
