/*
 * Implements the Windows folder and file calls on top of POSIX calls. A path is first turned into
 * a host path by HostPathOfArgument, which sets the last error itself when it refuses one; then
 * the host call runs and its errno is mapped to a Win32 error. MissingError refines ENOENT by
 * looking at the parent folder. The calls share no state, so the answer reflects the host's file
 * system at that moment.
 */
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/host_files.h"

namespace {

using platform::files::HostFolderOf;
using platform::files::HostIsDirectory;

// The host path of a caller's Windows path; false (last error set) for a
// null or empty path.
bool HostPathOfArgument(LPCWSTR path, std::string& host)
{
    if (path == nullptr || path[0] == 0) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Trailing slashes are dropped below so that the host path ends in a name, which MissingError
    // relies on to find the parent folder; a lone "/" is kept.
    host = platform::files::HostPathOnDrive(std::u16string_view(path, platform::WideLength(path)));
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return true;
}

// ERROR_FILE_NOT_FOUND when only the last part is missing, else
// ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& host)
{
    // For C:\A\b.txt the answer is ERROR_FILE_NOT_FOUND when folder A exists and
    // ERROR_PATH_NOT_FOUND when it does not. The check makes further host calls that may change
    // errno, so callers must be done with errno before this runs.
    return HostIsDirectory(HostFolderOf(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    std::string host;
    if (!HostPathOfArgument(path, host)) return FALSE;
    // mkdir makes one level only, so a missing parent gives ENOENT, and a file in the parent's
    // place gives ENOTDIR.
    if (mkdir(host.c_str(), 0755) == 0) return TRUE;
    const int error = errno;
    if (error == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
    } else if (error == ENOENT || error == ENOTDIR) {
        SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
        SetLastError(platform::files::Win32ErrorOfErrno(error));
    }
    return FALSE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string host;
    if (!HostPathOfArgument(path, host)) return FALSE;
    if (rmdir(host.c_str()) == 0) return TRUE;
    const int error = errno;
    SetLastError(error == ENOENT ? MissingError(host) : platform::files::Win32ErrorOfErrno(error));
    return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string host;
    if (!HostPathOfArgument(path, host)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingError(host) : platform::files::Win32ErrorOfErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Read-only is derived from whether this process may write the file; folders never get the
    // flag.
    if (!S_ISDIR(st.st_mode) && access(host.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL DeleteFileW(LPCWSTR path)
{
    std::string host;
    if (!HostPathOfArgument(path, host)) return FALSE;
    // Folders are refused up front, since the errno unlink gives for a folder differs between
    // hosts.
    if (HostIsDirectory(host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(host.c_str()) == 0) return TRUE;
    const int error = errno;
    SetLastError(error == ENOENT ? MissingError(host) : platform::files::Win32ErrorOfErrno(error));
    return FALSE;
}

// Folders count as existing too, and on FALSE the last error is the one set by the attribute
// lookup.
BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE; }

BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists)
{
    std::string source;
    std::string target;
    if (!HostPathOfArgument(existingFile, source) || !HostPathOfArgument(newFile, target)) return FALSE;
    if (HostIsDirectory(source) || HostIsDirectory(target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? MissingError(source)
                                                         : platform::files::Win32ErrorOfErrno(errno));
        return FALSE;
    }
    // O_EXCL makes the existence test and the creation one step, so a file that appears just
    // before the open is not overwritten. Without it, O_TRUNC empties an existing target.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    const int out = open(target.c_str(), flags, 0644);
    if (out < 0) {
        const int error = errno;
        close(in);
        // O_CREAT creates a missing last part, so ENOENT here points to the folder and not to the
        // file.
        if (error == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else if (error == ENOENT || error == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
        else SetLastError(platform::files::Win32ErrorOfErrno(error));
        return FALSE;
    }
    char buffer[64 * 1024];
    int error = 0;
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // write may take only part of the block, so done moves on by what was accepted. An
        // interrupted write leaves done as it is and is tried again.
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) error = errno;
            if (put > 0) done += put;
        }
        if (error != 0) break;
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts, but it does not
    // replace an earlier error.
    if (close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(target.c_str());
        SetLastError(platform::files::Win32ErrorOfErrno(error));
        return FALSE;
    }
    return TRUE;
}
