// The ten classes in the module's object map, each under the class
// identifier of its instance row.
#include "hal/api/instance_selection.h"
#include "hal/service/j82hq/hal_scanner_com.h"

#define J82_HAL_SCANNER_ENTRY(N)                               \
    const CLSID CLSID_PYRHALJ82_##N = HalInstanceRow(N).clsid; \
    OBJECT_ENTRY_AUTO(CLSID_PYRHALJ82_##N, CPYRHALScanner_##N)

J82_HAL_SCANNER_ENTRY(0)
J82_HAL_SCANNER_ENTRY(1)
J82_HAL_SCANNER_ENTRY(2)
J82_HAL_SCANNER_ENTRY(3)
J82_HAL_SCANNER_ENTRY(4)
J82_HAL_SCANNER_ENTRY(5)
J82_HAL_SCANNER_ENTRY(6)
J82_HAL_SCANNER_ENTRY(7)
J82_HAL_SCANNER_ENTRY(8)
J82_HAL_SCANNER_ENTRY(9)
