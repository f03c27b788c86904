/*
 * Declares the system information record, with the field order and sizes of the Windows layout,
 * and the two calls that fill it.
 */
#pragma once

// The processor the stand-in reports: the 64-bit x86 architecture of the
// build machine.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
// With 8-byte pointers there are 8 bytes before the first pointer, 24 for the two pointers and the
// mask, and 16 after: 48.
static_assert(sizeof(SYSTEM_INFO) == (sizeof(void*) == 8 ? 48 : 36),
              "SYSTEM_INFO has the Windows layout of the build's bitness");

extern "C" {
J82_PLATFORM_API void GetSystemInfo(SYSTEM_INFO* info);
J82_PLATFORM_API void GetNativeSystemInfo(SYSTEM_INFO* info);
}
