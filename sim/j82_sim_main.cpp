// j82-sim: serves one simulated J82 scanner engine to other processes on its
// endpoint in the system root, until interrupted.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "sim/endpoint_path.h"
#include "sim/engine/simulated_device.h"
#include "sim/sim_server.h"

namespace {

constexpr const char* kUsage =
    "Usage: j82-sim [--name NAME]\n"
    "\n"
    "Serves one simulated Stravo J82 scanner engine (both command generations,\n"
    "identity, sense and unit control) until interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "  --name NAME  the device's name (default scanner0): letters, digits,\n"
    "               '-', '_' and '.', at most 64 characters\n"
    "  --help       show this text\n"
    "\n"
    "The endpoint is the Unix-domain socket <root>/devices/NAME.sock, where\n"
    "<root> is the system root: J82_SYSROOT, or $HOME/.local/state/j82.\n"
    "Once serving, the program prints one line: serving NAME at PATH.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::string name = "scanner0";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
            continue;
        }
        std::fprintf(stderr, "j82-sim: unknown argument '%s'\n\n%s", argv[i], kUsage);
        return 2;
    }
    const std::optional<std::string> endpoint = sim::EndpointPath(name);
    if (!endpoint) {
        std::fprintf(stderr, "j82-sim: invalid device name '%s'\n", name.c_str());
        return 2;
    }

    // Signals are taken by sigwait below, not by the server's thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Nobody reads this process's command log; keep it from growing.
    sim::CommandLog::Instance().SetLimit(1000);
    sim::SimulatedDevice device(name);
    sim::SimServer server(device, *endpoint);
    if (const DWORD error = server.Start(); error != 0) {
        std::fprintf(stderr, "j82-sim: cannot serve at %s (error %u)\n", endpoint->c_str(), error);
        return 1;
    }
    std::printf("serving %s at %s\n", name.c_str(), endpoint->c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
