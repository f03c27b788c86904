// What the driver library does when it is loaded into a process: keep its
// module handle for resource and version look-ups, and put the maker's common
// driver folder in front of Path once per process.
#include "driver/common/xml_resources.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/module_info.h"

namespace {

__attribute__((constructor)) void OnProcessAttach()
{
    SetModuleInstance(DriverModuleHandle());
    PrependDriverFolderToPath(u"Lumexa2010");
}

}  // namespace
