/*
 * Looks up fixed English texts for system codes and gives them out in two shapes. TextOf sorts a
 * code into one of two tables and Find searches that table. FormatMessageW copies the text with a
 * line end into the caller's buffer or a new block and reports failure through the last error,
 * while DescribeSystemCode builds a UTF-8 phrase that also carries the number and so has something
 * to say for an unknown code. The tables are constant, so lookups need no lock.
 */
#include "platform/base/system_messages.h"

#include <cstdio>
#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/local_memory.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace {

// One table row. In kErrorTexts the code is a plain error number, in kResultTexts the whole 32-bit
// HRESULT; a row in the wrong table would not be found.
struct Message {
    DWORD code;
    // Without a line end, which FormatMessageW adds itself. A final full stop is optional, and
    // DescribeSystemCode takes it off.
    const char16_t* text;
};

// The Win32 error numbers' texts.
constexpr Message kErrorTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_READY, u"The device is not ready."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {39, u"The disk is full."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_BUSY, u"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {WAIT_TIMEOUT, u"The wait operation timed out."},
    {ERROR_DIRECTORY, u"The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, u"Overlapped I/O operation is in progress."},
    {ERROR_CANTOPEN, u"The configuration registry key could not be opened."},
    {ERROR_CANTWRITE, u"The configuration registry key could not be written."},
    {ERROR_REGISTRY_IO_FAILED,
     u"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or write "
     u"out, or flush, one of the files that contain the system's image of the registry."},
    {ERROR_SERVICE_DOES_NOT_EXIST, u"The specified service does not exist as an installed service."},
    {ERROR_SERVICE_NOT_ACTIVE, u"The service has not been started."},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
    {1722, u"The RPC server is unavailable."},
    {ERROR_NOT_ENOUGH_QUOTA, u"Not enough quota is available to process this command."},
};

// The texts of the HRESULTs outside the Win32 facility.
constexpr Message kResultTexts[] = {
    {0x80004001u, u"Not implemented"},
    {0x80004002u, u"No such interface supported"},
    {0x80004003u, u"Invalid pointer"},
    {0x80004004u, u"Operation aborted"},
    {0x80004005u, u"Unspecified error"},
    {0x8000FFFFu, u"Catastrophic failure"},
    {0x80010106u, u"Cannot change thread mode after it is set."},
    {0x80010108u, u"The object invoked has disconnected from its clients."},
    {0x8001011Fu, u"This operation returned because the timeout period expired."},
    {0x80040110u, u"Class does not support aggregation (or class object is remote)"},
    {0x80040111u, u"ClassFactory cannot supply requested class"},
    {0x80040154u, u"Class not registered"},
    {0x800401F0u, u"CoInitialize has not been called."},
    {0x800401F3u, u"Invalid class string"},
    {0x800401F9u, u"Error in the DLL"},
    {0x80080005u, u"Server execution failed"},
    {0x80080008u, u"Object server is stopping when OLE service contacts it"},
};

// The facility sits in bits 16 and up of an HRESULT, so with the failure bit it gives 0x80070000.
constexpr DWORD kWin32Facility = 7;

// Linear search where the first matching row wins; null when there is none. The result points at a
// string literal, so callers may keep it and must not free it.
template <std::size_t N>
const char16_t* Find(const Message (&table)[N], DWORD code)
{
    for (const Message& m : table) {
        if (m.code == code) return m.text;
    }
    return nullptr;
}

// Picks the table by the code's upper bits; null when that table has no text for it.
const char16_t* TextOf(DWORD code)
{
    // This test comes first because these codes have the top bit set too and would otherwise be
    // sought among the HRESULTs. 0x80070005 is cut to 5 and gives "Access is denied."; if the low
    // half is unknown, the other table is not tried.
    if ((code & 0xFFFF0000u) == (0x80000000u | kWin32Facility << 16)) return Find(kErrorTexts, code & 0xFFFFu);
    if ((code & 0x80000000u) != 0) return Find(kResultTexts, code);
    // Top bit clear: the whole value is compared, so 0x00070005 does not pass for error 5.
    return Find(kErrorTexts, code);
}

// Counts UTF-16 units up to the terminating zero; text must not be null.
std::size_t Length(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD /*languageId*/, WCHAR* buffer,
                                DWORD size, void* /*arguments*/)
{
    const DWORD known = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // The buffer must be given in both modes, since with FORMAT_MESSAGE_ALLOCATE_BUFFER it is the
    // place that receives the address. FORMAT_MESSAGE_IGNORE_INSERTS may be left out: no text in
    // the tables has an insert.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & ~known) != 0 || source != nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = TextOf(messageId);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // From here on length includes the line end but not the zero. "Access is denied." has 17
    // characters, so length is 19, the caller needs a size of at least 20, and 19 is returned.
    const std::size_t length = Length(text) + 2;  // with "\r\n"
    WCHAR* to = buffer;
    // In this mode size is not looked at; the block is made to fit and belongs to the caller.
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        to = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
        // The caller's pointer is stored only after this check, so a failed allocation leaves it
        // as it was.
        if (to == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<WCHAR**>(buffer) = to;
    } else if (size < length + 1) {
        // Nothing is cut to fit: a buffer that is too small stays untouched.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies the text alone, without its own zero; the line end and the new zero follow.
    std::memcpy(to, text, (length - 2) * sizeof(WCHAR));
    to[length - 2] = u'\r';
    to[length - 1] = u'\n';
    to[length] = 0;
    return static_cast<DWORD>(length);
}

namespace platform {

std::string DescribeSystemCode(DWORD code)
{
    // Room enough for both forms: the longest are "0x" with eight digits and "error 2147483647",
    // because larger values take the hexadecimal branch.
    char number[24];
    if ((code & 0x80000000u) != 0) {
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
    } else {
        std::snprintf(number, sizeof number, "error %u", static_cast<unsigned>(code));
    }
    const char16_t* text = TextOf(code);
    if (text == nullptr) return number;
    std::string words = Utf16ToUtf8(text);
    // Takes off one full stop so that the number can follow in the same sentence: 0x80070005
    // becomes "Access is denied (0x80070005)". Texts without one, such as "Unspecified error",
    // stay whole.
    if (!words.empty() && words.back() == '.') words.pop_back();
    return words + " (" + number + ")";
}

}  // namespace platform
