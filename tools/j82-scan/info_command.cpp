// info: the scanner's information document as the driver answers it, laid
// out a line an element.
#include <cstdio>

#include "driver/api/lld_control_codes.h"
#include "platform/base/wide_string.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"
#include "tools/j82-scan/xml_indent.h"

namespace j82scan {

int InfoCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device"}, error)) return RefuseArguments(args, error);
    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    const auto info = c.driver.Request(c.handle, PYRLLD_CC_INFO);
    if (!info.ok) return Fail("the scanner information failed: " + info.error);
    std::fputs(IndentXml(platform::Utf16ToUtf8(info.xmlOut)).c_str(), stdout);
    return 0;
}

}  // namespace j82scan
