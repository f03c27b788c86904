#pragma once

// The system's message texts of Win32 error numbers and HRESULTs, as
// FormatMessage gives them from the system's message table: an HRESULT of
// the Win32 facility has the text of its error number. Only the codes the
// stack meets have a text here; the others have none, as an unknown code has
// none on Windows (ERROR_MR_MID_NOT_FOUND).
#include <string>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

extern "C" {
// FORMAT_MESSAGE_FROM_SYSTEM (with FORMAT_MESSAGE_IGNORE_INSERTS) only: the
// text of messageId, ended by "\r\n" as the system's texts are, into buffer
// (size characters), or, with FORMAT_MESSAGE_ALLOCATE_BUFFER, into a block
// from LocalAlloc whose address is stored where buffer points. The number of
// characters written without the terminating zero; 0 with the last error
// ERROR_MR_MID_NOT_FOUND (no text), ERROR_INSUFFICIENT_BUFFER or
// ERROR_INVALID_PARAMETER (any other source or flags). languageId and
// arguments are not used.
J82_PLATFORM_API DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, WCHAR* buffer,
                                      DWORD size, void* arguments);
}

namespace platform {

// The code's text for a person: the system's text without its line end and
// full stop, then the code itself ("(error 112)" for an error number,
// "(0x8000FFFF)" for an HRESULT); the code alone when it has no text.
J82_PLATFORM_API std::string DescribeSystemCode(DWORD code);

}  // namespace platform
