// j82-sim: serves one simulated J82 scanner engine to other processes on its
// endpoint in the system root, until interrupted; installs and uninstalls a
// simulated device in the system root's device tree.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/base/wide_string.h"
#include "sim/device_installation.h"
#include "sim/endpoint_path.h"
#include "sim/engine/feeder_control.h"
#include "sim/engine/simulated_device.h"
#include "sim/sim_server.h"
#include "sim/system_root_check.h"

namespace {

constexpr const char* kUsage =
    "Usage: j82-sim [--name NAME]\n"
    "       j82-sim serve [--name NAME] [--sheets N]\n"
    "       j82-sim install [--name NAME] [--serial SERIAL] [--friendly-name TEXT]\n"
    "       j82-sim uninstall [--serial SERIAL]\n"
    "\n"
    "serve (the default) serves one simulated Stravo J82 scanner engine (both\n"
    "command generations, identity, sense and unit control) until interrupted\n"
    "(SIGINT or SIGTERM). Once serving, it prints one line: serving NAME at PATH.\n"
    "\n"
    "install puts a simulated J82 into the device tree of the system root, present,\n"
    "with its device key, served at NAME's endpoint; it prints its interface path\n"
    "and its device key. Installing the same serial number again updates it.\n"
    "uninstall takes it out again.\n"
    "\n"
    "  --name NAME           the device's name (default scanner0): letters, digits,\n"
    "                        '-', '_' and '.', at most 64 characters\n"
    "  --serial SERIAL       the USB serial number, the instance part of the\n"
    "                        interface path (default SIM82000001)\n"
    "  --friendly-name TEXT  the device's friendly name (default Stravo J82 Scanner)\n"
    "  --sheets N            serve with N generated test sheets in the feeder\n"
    "  --help                show this text\n"
    "\n"
    "The endpoint is the Unix-domain socket <root>/devices/NAME.sock, where\n"
    "<root> is the system root: J82_SYSROOT, or $HOME/.local/state/j82.\n";

// One set of options for all three commands; the defaults match those the usage text states. Serve
// does not read the profile, and Install and Uninstall do not read the sheets.
struct Options {
    std::string command = "serve";
    std::string name = "scanner0";
    sim::ModelProfile profile = sim::J82Profile();
    unsigned long sheets = 0;
};

// 0 to go on, else the exit code.
int Parse(int argc, char** argv, Options& options)
{
    int i = 1;
    // A first argument without a dash is the command; otherwise the default stays, so "j82-sim
    // --name x" serves.
    if (i < argc && argv[i][0] != '-') options.command = argv[i++];
    // Checked before the options, because which of them are accepted depends on the command.
    if (options.command != "serve" && options.command != "install" && options.command != "uninstall") {
        std::fprintf(stderr, "j82-sim: unknown command '%s'\n\n%s", options.command.c_str(), kUsage);
        return 2;
    }
    for (; i < argc; ++i) {
        // An option that comes last without its value matches no branch below and is reported as
        // an unknown argument.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            // Negative so that main can tell a finished --help, which exits with 0, from a parse
            // that should go on.
            return -1;
        }
        if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
            options.name = argv[++i];
        } else if (std::strcmp(argv[i], "--sheets") == 0 && hasValue && options.command == "serve") {
            char* end = nullptr;
            options.sheets = std::strtoul(argv[++i], &end, 10);
            // The end pointer catches trailing text such as "12x". Overflowing input makes strtoul
            // return its maximum and "-5" wraps to a huge value, so the upper limit refuses both.
            if (*end != 0 || options.sheets > 1000) {
                std::fprintf(stderr, "j82-sim: --sheets takes a number up to 1000\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--serial") == 0 && hasValue && options.command != "serve") {
            // Uninstall passes on only the profile and not the name, so a device installed with
            // its own serial number needs the same --serial to be taken out.
            options.profile.usbSerialNumber = argv[++i];
        } else if (std::strcmp(argv[i], "--friendly-name") == 0 && hasValue && options.command == "install") {
            options.profile.friendlyName = argv[++i];
        } else {
            std::fprintf(stderr, "j82-sim: unknown argument '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // Serve dereferences the result of EndpointPath without testing it, so a bad name has to be
    // stopped here, whether it was given or not.
    if (!sim::IsValidDeviceName(options.name)) {
        std::fprintf(stderr, "j82-sim: invalid device name '%s'\n", options.name.c_str());
        return 2;
    }
    return 0;
}

// Enters the device in the tree and returns without starting a server; a separate serve under the
// same name has to answer at the endpoint.
int Install(const Options& options)
{
    platform::devices::InstalledDevice installed;
    const DWORD error = sim::InstallSimulatedDevice(options.name, options.profile, &installed);
    if (error != 0) {
        std::fprintf(stderr, "j82-sim: cannot install %s (error %u)\n", options.name.c_str(), error);
        return 1;
    }
    std::printf("installed %s as %s\n", options.name.c_str(), platform::Utf16ToUtf8(installed.interfacePath).c_str());
    std::printf("device key HKEY_LOCAL_MACHINE\\%s\n", platform::Utf16ToUtf8(installed.deviceKeyPath).c_str());
    return 0;
}

// Works from the profile alone, which is why its messages show the serial number or the instance
// id and not the device's name.
int Uninstall(const Options& options)
{
    const DWORD error = sim::UninstallSimulatedDevice(options.profile);
    if (error != 0) {
        std::fprintf(stderr, "j82-sim: cannot uninstall %s (error %u)\n", options.profile.usbSerialNumber.c_str(),
                     error);
        return 1;
    }
    std::printf("uninstalled %s\n", platform::Utf16ToUtf8(sim::SimulatedInstanceId(options.profile)).c_str());
    return 0;
}

int Serve(const Options& options)
{
    const std::string endpoint = *sim::EndpointPath(options.name);

    // Signals are taken by sigwait below, not by the server's thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the server starts, since a new thread inherits the signal mask of the
    // thread that creates it. With the signals unblocked in another thread, SIGINT could end the
    // process there and Stop would not run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Nobody reads this process's command log; keep it from growing.
    sim::CommandLog::Instance().SetLimit(1000);
    // Declared before the server, which works on it, so that it is destroyed after the server.
    sim::SimulatedDevice device(options.name);
    // Loaded before the server starts, so the first client already finds the sheets in the feeder.
    if (options.sheets > 0) sim::FeederControl(device).LoadTestSheets(options.sheets);
    sim::SimServer server(device, endpoint);
    if (const DWORD error = server.Start(); error != 0) {
        std::fprintf(stderr, "j82-sim: cannot serve at %s (error %u)\n", endpoint.c_str(), error);
        return 1;
    }
    std::printf("serving %s at %s\n", options.name.c_str(), endpoint.c_str());
    // Output to a pipe or file is buffered in full, so without the flush a process waiting for
    // this line would not see it while the server runs.
    std::fflush(stdout);

    int received = 0;
    // Holds the main thread until SIGINT or SIGTERM arrives. Both lead to the same orderly stop
    // and exit code 0, so the signal number is not looked at.
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    // Parse returns 0 to go on, 2 for bad arguments and -1 after --help; the last becomes exit
    // code 0.
    if (const int code = Parse(argc, argv, options); code != 0) return code < 0 ? 0 : code;
    // Comes after parsing, so --help and argument errors do not depend on the system root, and
    // before any command that uses it.
    if (const std::string problem = sim::SystemRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "j82-sim: %s\n", problem.c_str());
        return 1;
    }
    if (options.command == "install") return Install(options);
    if (options.command == "uninstall") return Uninstall(options);
    // Parse has let only three commands through, so what remains here is serve.
    return Serve(options);
}
