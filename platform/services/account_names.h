#pragma once

// The names of the calling thread's user and of the computer. The user is
// the host's user of the process; the computer's name is the host's name as
// Windows shows it (its first label, upper case, at most 15 characters).
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

extern "C" {
// size: the buffer's characters; on success the characters written with
// the terminator. A short buffer: ERROR_INSUFFICIENT_BUFFER and the size needed.
J82_PLATFORM_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// size: the buffer's characters; on success the name's length without the
// terminator. A short buffer: ERROR_BUFFER_OVERFLOW and the size needed
// with the terminator.
J82_PLATFORM_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
}

namespace platform {

// "" when the host names no user for the process.
J82_PLATFORM_API std::u16string ProcessUserName();
J82_PLATFORM_API std::u16string ComputerNameOfHost();

}  // namespace platform
