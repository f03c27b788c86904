// Starting a program and waiting for it, a module's file version, and the
// alignment of two spin boxes.
#include <QSpinBox>

#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "support/utilities/file_version.h"
#include "support/utilities/message_pump.h"
#include "ui/proppages/qh_scanner_qt_module_base.h"

unsigned CQHScannerQTModuleBase::RunProcessAndWait(const std::u16string& program, const std::u16string& folder,
                                                   const std::u16string& arguments, DWORD creationFlags,
                                                   int timeoutSeconds, HANDLE* stillRunning)
{
    if (stillRunning != nullptr) *stillRunning = nullptr;
    std::u16string args = arguments;
    if (!args.empty() && args[0] != u' ') args.insert(args.begin(), u' ');
    const size_t slash = program.rfind(u'\\');
    // The program's name is quoted, so that a name with a blank stays one
    // word of the command line and the arguments stay what they are.
    std::u16string commandLine =
        u"\"" + (slash == std::u16string::npos ? program : program.substr(slash + 1)) + u"\"" + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        return GetLastError();
    }
    const DWORD wait = WaitWithMessagePump(started.hProcess,
                                           timeoutSeconds < 0 ? INFINITE : static_cast<DWORD>(timeoutSeconds) * 1000u);
    DWORD exitCode = 0;
    const unsigned result = GetExitCodeProcess(started.hProcess, &exitCode) ? exitCode : wait;
    if (stillRunning != nullptr && wait == WAIT_TIMEOUT) {
        *stillRunning = started.hProcess;
    } else {
        CloseHandle(started.hProcess);
    }
    CloseHandle(started.hThread);
    return result;
}

std::u16string CQHScannerQTModuleBase::GetModuleFileVersion(const std::u16string& path)
{
    return GetFileVersionText(path);
}

void CQHScannerQTModuleBase::AlignSpinBoxPrefix(QSpinBox* first, QSpinBox* second)
{
    if (first == nullptr || second == nullptr) return;
    const int n = 2 * (QString::number(first->maximum()).size() - QString::number(second->maximum()).size());
    if (n >= 1 && n <= 18) second->setPrefix(QString(n, QLatin1Char(' ')));
}
