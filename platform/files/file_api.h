#pragma once

// The file calls: CreateFileW on a path of the drive tree opens an ordinary
// file (reads and writes synchronous, no overlapped I/O; ordinary_files.h);
// on a device interface path it opens a device file, whose reads and writes
// go to the device (platform/devices/device_io.h, which also serves these
// calls for both kinds of handle). GetFileSize answers for ordinary files.
//
// The OVERLAPPED's Internal holds STATUS_PENDING while a request is pending,
// then 0 or 0xE0000000 plus the Win32 error; InternalHigh the bytes
// transferred.
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"
#include "platform/files/file_system.h"

constexpr DWORD FILE_READ_DATA = 0x00000001;
constexpr DWORD FILE_WRITE_DATA = 0x00000002;
constexpr DWORD FILE_APPEND_DATA = 0x00000004;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_SESSION_AWARE = 0x00800000;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr ULONG_PTR STATUS_PENDING = 0x00000103;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
static_assert(sizeof(OVERLAPPED) == (sizeof(void*) == 8 ? 32 : 20));
using LPOVERLAPPED = OVERLAPPED*;

inline bool HasOverlappedIoCompleted(const OVERLAPPED* overlapped) { return overlapped->Internal != STATUS_PENDING; }

extern "C" {
J82_PLATFORM_API HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode,
                                    LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                    DWORD flagsAndAttributes, HANDLE templateFile);
J82_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                               LPOVERLAPPED overlapped);
J82_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                LPOVERLAPPED overlapped);
// The size of an ordinary file; INVALID_FILE_SIZE on failure.
J82_PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
}
