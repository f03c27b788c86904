/*
 * Fills the record from the page size and online processor count that sysconf reports, with fixed
 * values or zeros for the rest.
 */
#include "platform/base/processor_info.h"

#include <unistd.h>

#include <cstring>

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // One bit per processor: 4 of them give 0xF. Shifting a 64-bit value by 64 is undefined, hence
    // the separate case.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64
                                      ? ~static_cast<DWORD_PTR>(0)
                                      : (static_cast<DWORD_PTR>(1) << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = 8664;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) { GetSystemInfo(info); }
