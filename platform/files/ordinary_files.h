#pragma once

// Internal: handles of ordinary files of the drive tree, for the file calls
// of file_api.h (CreateFileW, ReadFile, WriteFile, GetFileSize). Reads
// and writes are synchronous; FILE_APPEND_DATA without FILE_WRITE_DATA
// writes at the end.
#include <memory>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"

namespace platform::files {

class OrdinaryFile : public sync::KernelObject {
public:
    OrdinaryFile(int descriptor, bool appendOnly) : m_descriptor(descriptor), m_appendOnly(appendOnly) {}
    ~OrdinaryFile() override;
    BOOL Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead);
    BOOL Write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten);
    DWORD Size(DWORD* sizeHigh);

    OrdinaryFile(const OrdinaryFile&) = delete;
    OrdinaryFile& operator=(const OrdinaryFile&) = delete;

private:
    int m_descriptor;
    bool m_appendOnly;
};

// A handle of the file at the Windows path, or INVALID_HANDLE_VALUE with the
// last error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS,
// ERROR_ACCESS_DENIED).
HANDLE OpenOrdinaryFile(std::u16string_view path, DWORD desiredAccess, DWORD creationDisposition);

}  // namespace platform::files
