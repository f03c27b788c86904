// J82HQ: the HAL service of one installed scanner; its file name selects
// the instance.
#include "hal/service/j82hq/j82_service_module.h"
#include "platform/base/string_table.h"

namespace {

const platform::ModuleStringTable g_strings{{100, u"J82HQ"}};
CPYRHALJ82ServiceModule g_module;

}  // namespace

int main() { return g_module.Main(); }
