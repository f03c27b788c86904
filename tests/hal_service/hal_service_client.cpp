// A client of the HAL service for the cross-process tests: creates the
// instance-0 class, names its own process, opens and locks the scanner,
// sets the named event given as its argument and waits to be killed.
#include <string>

#include "hal/api/hal_control_codes.h"
#include "hal/api/instance_selection.h"
#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IPYRHAL* hal = nullptr;
    if (FAILED(CoCreateInstance(HalInstanceRow(0).clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                reinterpret_cast<void**>(&hal)))) {
        return 3;
    }
    VARIANT in{};
    in.vt = VT_UI4;
    in.ulVal = GetCurrentProcessId();
    VARIANT out{};
    BSTR text = nullptr;
    if (hal->Control(PYRHAL_CC_SET_PROCESS_ID, nullptr, &text, &in, &out) != S_OK) return 4;
    VariantInit(&in);
    if (hal->Control(PYRHAL_CC_OPEN, nullptr, &text, &in, &out) != S_OK) return 5;
    LONG status = 0;
    if (hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 5000) != S_OK) return 6;
    const std::string name = argv[1];
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, std::u16string(name.begin(), name.end()).c_str());
    SetEvent(ready);
    for (;;) Sleep(INFINITE);
}
