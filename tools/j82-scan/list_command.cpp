// list: the device paths of the connected scanners, one a line.
#include <cstdio>

#include "platform/base/wide_string.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"

namespace j82scan {

int ListCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {}, error)) return RefuseArguments(args, error);
    Connection c;
    if (!Connect(args, c, error, false)) return Fail(error);
    for (const auto& path : c.scanners) std::printf("%s\n", platform::Utf16ToUtf8(path).c_str());
    if (c.scanners.empty()) std::fprintf(stderr, "j82-scan: no scanner is connected\n");
    return 0;
}

}  // namespace j82scan
