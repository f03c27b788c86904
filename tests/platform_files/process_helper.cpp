// Started by the process tests:
//   j82-process-helper exit <code>         ends with the code
//   j82-process-helper sleep <ms>          sleeps real milliseconds, ends with 0
//   j82-process-helper report <file> ...   writes its arguments, folder,
//                                          environment and command line to file
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "platform/windows.h"

namespace {

std::string Variable(const char16_t* name)
{
    WCHAR buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096) return "<unset>";
    return platform::Utf16ToUtf8(std::u16string(buffer, n));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 100;
    const std::string mode = argv[1];
    if (mode == "exit") return std::atoi(argv[2]);
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "report") {
        std::ofstream out(argv[2]);
        for (int i = 0; i < argc; ++i) out << "arg=" << argv[i] << "\n";
        char folder[4096];
        out << "cwd=" << (getcwd(folder, sizeof folder) != nullptr ? folder : "?") << "\n";
        out << "Path=" << Variable(u"Path") << "\n";
        out << "J82_TEST_VALUE=" << Variable(u"j82_test_value") << "\n";
        out << "J82_SYSROOT=" << Variable(u"J82_SYSROOT") << "\n";
        const char* hostPath = std::getenv("PATH");
        out << "host PATH=" << (hostPath != nullptr ? hostPath : "<unset>") << "\n";
        out << "command line=" << platform::Utf16ToUtf8(GetCommandLineW()) << "\n";
        return out ? 7 : 101;
    }
    return 102;
}
