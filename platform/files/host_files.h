#pragma once

// Internal: small helpers over the host file system for the Windows file,
// module and process calls.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace platform::files {

bool HostExists(const std::string& path);
bool HostIsDirectory(const std::string& path);
bool HostIsFile(const std::string& path);

// The entry of folder whose name equals name ignoring case, as Windows finds
// files; the exact name wins. Empty when there is none.
std::string FindEntryNoCase(const std::string& folder, const std::string& name);

std::string HostFolderOf(const std::string& path);
std::string HostFileNameOf(const std::string& path);

// The host path of a Windows path, with the drive folder of C: made when it
// is missing (drive C: always exists on Windows).
std::string HostPathOnDrive(std::u16string_view windowsPath);

// The Windows error for an errno value of a file operation.
DWORD Win32ErrorOfErrno(int error);

// A host path as the Windows calls hand it back: inside the system root's
// drive tree "C:\X\Y", elsewhere the host path with backslashes.
std::u16string WindowsPathOfHost(const std::string& hostPath);

}  // namespace platform::files
