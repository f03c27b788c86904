#pragma once

// File mappings backed by the page file (CreateFileMappingW on
// INVALID_HANDLE_VALUE): shared memory. A named mapping lives in the system
// root's table of named objects (object_namespace.h has the rules of names and
// lifetimes); its bytes are a file beside the table that every view maps
// shared, so every process of the root sees what another wrote. A view
// keeps its mapping alive until it is unmapped, as on Windows. Mappings of
// files are not supported.
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD SEC_COMMIT = 0x08000000;

constexpr DWORD SECTION_QUERY = 0x0001;
constexpr DWORD SECTION_MAP_WRITE = 0x0002;
constexpr DWORD SECTION_MAP_READ = 0x0004;
constexpr DWORD SECTION_MAP_EXECUTE = 0x0008;
constexpr DWORD SECTION_EXTEND_SIZE = 0x0010;
constexpr DWORD SECTION_ALL_ACCESS = 0x000F001F;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = SECTION_ALL_ACCESS;

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_MAPPED = 0x00040000;

struct MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;
    PVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
using PMEMORY_BASIC_INFORMATION = MEMORY_BASIC_INFORMATION*;

extern "C" {
// file must be INVALID_HANDLE_VALUE (else ERROR_NOT_SUPPORTED); protect
// PAGE_READONLY or PAGE_READWRITE (section flags such as SEC_COMMIT are
// accepted); the size above 0. The bytes start as zeros. A name that exists
// opens that mapping (its own size and protection) with
// ERROR_ALREADY_EXISTS.
J82_PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                           DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
J82_PLATFORM_API HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// desiredAccess FILE_MAP_READ, FILE_MAP_WRITE (read and write),
// FILE_MAP_ALL_ACCESS or FILE_MAP_COPY (a private copy); the handle needs
// the matching map rights and a write view a PAGE_READWRITE mapping (else
// ERROR_ACCESS_DENIED). The offset is a multiple of 64 KiB (else
// ERROR_MAPPED_ALIGNMENT); bytes 0 maps to the end; a view past the end
// fails with ERROR_ACCESS_DENIED.
J82_PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                                      SIZE_T numberOfBytesToMap);
// base is an address MapViewOfFile returned (else ERROR_INVALID_ADDRESS).
J82_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID baseAddress);
// Only addresses inside mapped views are known (else 0 with
// ERROR_INVALID_PARAMETER): the region from the address's page to the
// view's end, rounded up to whole pages, committed and MEM_MAPPED; the
// allocation base is the view's base. Answers the bytes written (0 with
// ERROR_BAD_LENGTH when length is too small).
J82_PLATFORM_API SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);
}
