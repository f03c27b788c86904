// A client of the HAL service that waits for the scanner's lock while
// another client scans: creates the instance-0 class, names its own
// process and opens the scanner, sets the named event of its first
// argument, waits for the one of its second, then asks for the lock with
// the time-out of its third and prints "lock 0x%08X" with the answer.
// With a fourth argument it holds a lock it got until the named event of
// that argument is set. Unlocks and closes again at the end.
#include <cstdio>
#include <string>

#include "hal/api/hal_control_codes.h"
#include "hal/api/instance_selection.h"
#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

HANDLE NamedEvent(const char* name) { return CreateEventW(nullptr, TRUE, FALSE, platform::Widen(name).c_str()); }

HRESULT Control(IPYRHAL* hal, LONG code, VARIANT in)
{
    VARIANT out;
    VariantInit(&out);
    BSTR text = nullptr;
    const HRESULT hr = hal->Control(code, nullptr, &text, &in, &out);
    SysFreeString(text);
    VariantClear(&out);
    return hr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IPYRHAL* hal = nullptr;
    if (FAILED(CoCreateInstance(HalInstanceRow(0).clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                reinterpret_cast<void**>(&hal)))) {
        return 3;
    }
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_UI4;
    in.ulVal = GetCurrentProcessId();
    if (Control(hal, PYRHAL_CC_SET_PROCESS_ID, in) != S_OK) return 4;
    VariantInit(&in);
    const HRESULT opened = Control(hal, PYRHAL_CC_OPEN, in);
    if (opened != S_OK) {
        std::printf("open 0x%08X\n", static_cast<unsigned>(opened));
        return 5;
    }
    SetEvent(NamedEvent(argv[1]));
    if (WaitForSingleObject(NamedEvent(argv[2]), 120000) != WAIT_OBJECT_0) return 6;
    LONG status = 0;
    const HRESULT locked =
        hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, static_cast<DWORD>(std::stoul(argv[3])));
    std::printf("lock 0x%08X\n", static_cast<unsigned>(locked));
    std::fflush(stdout);
    if (locked == S_OK && argc >= 5 && WaitForSingleObject(NamedEvent(argv[4]), 120000) != WAIT_OBJECT_0) return 7;
    if (locked == S_OK) hal->UnlockScanner(&status);
    VariantInit(&in);
    Control(hal, PYRHAL_CC_CLOSE, in);
    hal->Release();
    CoUninitialize();
    return 0;
}
