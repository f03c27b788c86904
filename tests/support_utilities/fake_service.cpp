// A stand-in for an installed service's process, for the tests of stopping
// services. It reports itself running (accepting stop) under its name and
// then answers the stop control as its mode says:
//   j82-fake-service <name> stops          stop pending briefly, then stopped; ends
//   j82-fake-service <name> stuck          stays stop pending until killed
//   j82-fake-service <name> late <ms>      stop pending for ms (platform clock),
//                                          then stopped; lingers until killed
#include <cstdlib>
#include <string>

#include "platform/services/service_manager.h"
#include "platform/windows.h"

namespace {

void Report(const std::u16string& name, DWORD state, DWORD accepted)
{
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwProcessId = GetCurrentProcessId();
    platform::ReportServiceStatus(name, status);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 100;
    const std::u16string name = platform::Widen(argv[1]);
    const std::string mode = argv[2];
    Report(name, SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
    for (;;) {
        if (platform::TakeServiceControl(name) != SERVICE_CONTROL_STOP) {
            Sleep(5);
            continue;
        }
        Report(name, SERVICE_STOP_PENDING, 0);
        if (mode == "stuck") {
            for (;;) Sleep(1000);
        }
        Sleep(mode == "late" && argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 100);
        Report(name, SERVICE_STOPPED, 0);
        if (mode == "late") {
            for (;;) Sleep(1000);
        }
        return 0;
    }
}
