#pragma once

// The SIDs of the token the service acts under: the calling thread's when
// it impersonates, else the process's.
#include <vector>

#include "platform/windows.h"

// The thread's token, else the process's (query access); null with the
// last error set when neither opens. The caller closes it.
HANDLE OpenCallerToken();

// The SID that the token's TokenUser or TokenPrimaryGroup record names, as
// bytes, with hr S_OK; empty with hr the failure when the record cannot be
// read or holds no valid SID (HRESULT of ERROR_INVALID_SID).
std::vector<BYTE> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS which, HRESULT& hr);
