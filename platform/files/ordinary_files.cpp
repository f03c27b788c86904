/*
 * Serves files of the drive tree through host descriptors wrapped as kernel objects.
 * OpenOrdinaryFile turns a Windows path, access mask and creation mode into one open call, then
 * puts an OrdinaryFile holding the descriptor into the handle table. Reads and writes share that
 * descriptor's file position. Host failures reach the caller as Windows codes in the last error.
 */
#include "platform/files/ordinary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/access_rights.h"
#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/files/file_api.h"
#include "platform/files/host_files.h"
#include "platform/sync/handle_table.h"

namespace platform::files {

namespace {

HANDLE Fail(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

OrdinaryFile::~OrdinaryFile() { ::close(m_descriptor); }

// End of file is a success with a count of 0, and a short count is a success too, so callers must
// look at bytesRead.
BOOL OrdinaryFile::Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    const ssize_t got = ::read(m_descriptor, buffer, bytesToRead);
    if (got < 0) {
        SetLastError(Win32ErrorOfErrno(errno));
        return FALSE;
    }
    if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL OrdinaryFile::Write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten)
{
    if (m_appendOnly) ::lseek(m_descriptor, 0, SEEK_END);
    const ssize_t put = ::write(m_descriptor, buffer, bytesToWrite);
    if (put < 0) {
        SetLastError(Win32ErrorOfErrno(errno));
        return FALSE;
    }
    if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(put);
    return TRUE;
}

DWORD OrdinaryFile::Size(DWORD* sizeHigh)
{
    struct stat info {};
    if (::fstat(m_descriptor, &info) != 0) {
        SetLastError(Win32ErrorOfErrno(errno));
        return 0xFFFFFFFFu;
    }
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    // 0xFFFFFFFF can also be the low half of a real size; clearing the last error lets a caller
    // tell it from the failure above.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

HANDLE OpenOrdinaryFile(std::u16string_view path, DWORD desiredAccess, DWORD creationDisposition)
{
    const std::string host = HostPathOnDrive(path);
    // The host would let a directory be opened for reading, so directories are turned away first.
    if (HostIsDirectory(host)) return Fail(ERROR_ACCESS_DENIED);
    const bool reads = (desiredAccess & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool writes = (desiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    const bool appends = (desiredAccess & FILE_APPEND_DATA) != 0;
    int flags = O_CLOEXEC;
    if ((writes || appends) && reads) flags |= O_RDWR;
    else if (writes || appends) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    // Asked before the open, since O_CREAT would make the file exist in either case.
    const bool existed = HostExists(host);
    const int descriptor = ::open(host.c_str(), flags, 0644);
    if (descriptor < 0) {
        // Saved at once because the folder check below may change errno.
        const int error = errno;
        if (error == EEXIST) return Fail(ERROR_FILE_EXISTS);
        // ENOENT covers a missing file and a missing folder; the parent folder decides which of
        // the two is reported.
        if (error == ENOENT)
            return Fail(HostIsDirectory(HostFolderOf(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return Fail(Win32ErrorOfErrno(error));
    }
    // The object owns the descriptor from here on. With both append and write access, writes go to
    // the current position.
    const HANDLE handle = sync::InsertHandle(std::make_shared<OrdinaryFile>(descriptor, appends && !writes));
    // As on Windows: opening an existing file with CREATE_ALWAYS or OPEN_ALWAYS
    // succeeds with ERROR_ALREADY_EXISTS.
    const bool mayCreate = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    SetLastError(mayCreate && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace platform::files
