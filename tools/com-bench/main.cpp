// j82-com-bench: the round trip of a small IPYRHAL::Control call from this
// process to a local server started by COM, as median and 99th percentile,
// next to the round trip of 16 bytes over a bare Unix-domain socket between
// two processes in the same run.
//
//   j82-com-bench [--calls N]        (the server is this program, "serve")
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tools/com-bench/bench_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median;
    double p99;
};

// Sorts the caller's vector in place and picks by index: 20000 samples give indexes 10000 and
// 19800, and 100 samples give 50 and 99. The vector must not be empty; main asks for at least 100
// calls and stops if a run fails.
Figures Summarise(std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    const size_t n = micros.size();
    return {micros[n / 2], micros[std::min(n - 1, n * 99 / 100)]};
}

// A child process echoes 16-byte messages; the parent times each round trip.
bool BareSocketRoundTrips(int count, std::vector<double>& micros)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    // fork copies only the calling thread, so a lock held by another thread would stay locked in
    // the child for good.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child has to give up its copy of the parent's end. Otherwise the socket would stay
        // open after the parent closes it, and recv would wait forever instead of returning 0.
        close(pair[0]);
        char buffer[16];
        // A stream socket may deliver a message in pieces; MSG_WAITALL waits for all 16 bytes, so
        // a shorter result means the end or an error.
        while (recv(pair[1], buffer, sizeof(buffer), MSG_WAITALL) == static_cast<ssize_t>(sizeof(buffer))) {
            if (send(pair[1], buffer, sizeof(buffer), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(buffer))) break;
        }
        // Leaves without running exit handlers or flushing stdio buffers inherited from the
        // parent.
        _exit(0);
    }
    close(pair[1]);
    char buffer[16] = "ping";
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const auto start = Clock::now();
        ok = send(pair[0], buffer, sizeof(buffer), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(buffer)) &&
             recv(pair[0], buffer, sizeof(buffer), MSG_WAITALL) == static_cast<ssize_t>(sizeof(buffer));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Closing comes before waiting because it is what ends the child's loop; in the other order
    // both processes would wait for each other.
    close(pair[0]);
    waitpid(child, nullptr, 0);
    return ok;
}

bool RegisterServer()
{
    WCHAR program[1024];
    const DWORD length = GetModuleFileNameW(nullptr, program, 1024);
    // A length equal to the buffer size means that the path was cut off.
    if (length == 0 || length >= 1024) return false;
    // The quotes keep a path with spaces in one piece, and the argument makes main run the server
    // instead of the benchmark.
    const std::u16string line = u"\"" + std::u16string(program, length) + u"\" serve";
    // A GUID in braces takes 38 characters, plus the terminator.
    WCHAR clsid[39];
    StringFromGUID2(CLSID_ComBenchHal, clsid, 39);
    const std::u16string keyName = u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(clsid) + u"\\LocalServer32";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The null name sets the key's default value, where COM looks for the command line. The size
    // is in bytes and includes the terminator.
    const LSTATUS set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                                       static_cast<DWORD>((line.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

bool ControlRoundTrips(int count, std::vector<double>& micros)
{
    // Released when this function returns, so before main calls CoUninitialize; that release also
    // lets the server process end.
    CComPtr<IPYRHAL> hal;
    if (FAILED(CoCreateInstance(CLSID_ComBenchHal, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                reinterpret_cast<void**>(&hal.p)))) {
        return false;
    }
    CComBSTR input(u"<Control/>");
    for (int i = 0; i < count; ++i) {
        BSTR output = nullptr;
        VARIANT in;
        VARIANT out;
        VariantInit(&in);
        VariantInit(&out);
        in.vt = VT_UI4;
        in.ulVal = static_cast<ULONG>(i);
        // Only the call lies between the two clock readings; preparing the arguments and freeing
        // the results stay outside the measured time.
        const auto start = Clock::now();
        const HRESULT hr = hal->Control(18, input, &output, &in, &out);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        SysFreeString(output);
        VariantClear(&out);
        if (FAILED(hr)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return ServeBenchClass();
    int calls = 20000;
    for (int i = 1; i + 1 < argc; ++i) {
        // Text without digits reads as 0 and is raised to 100, as is any smaller count. A trailing
        // --calls with no value is never looked at, so the default stays.
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::max(100, std::atoi(argv[i + 1]));
    }
    // The bare socket first, while this process has one thread.
    std::vector<double> bare;
    if (!BareSocketRoundTrips(calls, bare)) {
        std::fprintf(stderr, "the bare socket round trips failed\n");
        return 1;
    }
    if (!RegisterServer()) {
        std::fprintf(stderr, "cannot register the benchmark server in the system root\n");
        return 1;
    }
    CoInitialize(nullptr);
    std::vector<double> control;
    const bool ok = ControlRoundTrips(calls, control);
    CoUninitialize();
    if (!ok) {
        std::fprintf(stderr, "the Control calls failed\n");
        return 1;
    }
    const Figures com = Summarise(control);
    const Figures socket = Summarise(bare);
    std::printf("%d round trips each\n", calls);
    std::printf("IPYRHAL::Control across processes: median %.1f us, 99th percentile %.1f us\n", com.median, com.p99);
    std::printf("bare Unix-domain socket, 16 bytes: median %.1f us, 99th percentile %.1f us\n", socket.median,
                socket.p99);
    return 0;
}
