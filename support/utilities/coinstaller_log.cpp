#include "support/utilities/coinstaller_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

namespace {

// Narrow text as the "C" locale converts it: characters up to U+00FF are
// one byte each, others cannot be converted and are written as '?'.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

}  // namespace

void CoInstallerLog(const WCHAR* format, ...)
{
    const DWORD savedError = GetLastError();
    std::u16string message;
    va_list ap;
    va_start(ap, format);
    const bool formatted = format != nullptr && platform::FormatWideV(platform::FormatLocale::C, format, ap, message);
    va_end(ap);
    if (!formatted) message.clear();

    // Opened for appending without following a link planted in its place.
    const std::string path = platform::HostPathOf(u"C:\\Log\\CoInstaller.log");
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(savedError);
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::u16string line =
        platform::FormatWide(platform::FormatLocale::C, u"%d/%02d/%02d %02d:%02d:%02d:%03d PID:%08X TID:%08X ",
                             now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0,
                             GetCurrentProcessId(), GetCurrentThreadId()) +
        message + u"\r\n";
    const std::string bytes = Narrow(line);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    SetLastError(savedError);
}
