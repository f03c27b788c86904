// The calls of the interfaces the HAL serves, for Invoke over their type
// information, in the order their libraries' descriptions give their
// methods; registered with the platform's COM while the module that holds
// this code is loaded.
#include "hal/api/capture_pipeline.h"
#include "hal/api/pyrhal.h"
#include "platform/base/win_errors.h"
#include "platform/com/typelib/interface_calls.h"

namespace hal::marshal {

namespace {

using platform::com::typelib::CallArgument;
using platform::com::typelib::InterfaceCaller;

// Turns a method index and an argument array into a direct call. The instance is cast without
// QueryInterface, so it must already be an IPYRHAL pointer. Indexes 0 to 3 are the methods the
// proxy in pyrhal_marshal.cpp numbers 7 to 10.
HRESULT CallPyrhal(void* instance, std::size_t function, const CallArgument* a)
{
    auto* hal = static_cast<IPYRHAL*>(instance);
    switch (function) {
    // Each argument is read from the member that fits its declared type: the process id as signed
    // l, the time-out as unsigned ul. Nothing checks the array's length.
    case 0: return hal->LockScanner(a[0].l, static_cast<LONG*>(a[1].pointer), a[2].ul);
    case 1: return hal->UnlockScanner(static_cast<LONG*>(a[0].pointer));
    case 2:
        return hal->Control(a[0].l, a[1].bstr, static_cast<BSTR*>(a[2].pointer), static_cast<VARIANT*>(a[3].pointer),
                            static_cast<VARIANT*>(a[4].pointer));
    case 3: return hal->Read(a[0].bstr, a[1].bstr, a[2].l);
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

// The same scheme for IPYRModule: the index follows the order Control, Configure, Produce, so
// reordering the cases would call the wrong method.
HRESULT CallModule(void* instance, std::size_t function, const CallArgument* a)
{
    auto* module = static_cast<IPYRModule*>(instance);
    switch (function) {
    case 0:
        return module->Control(a[0].l, a[1].bstr, static_cast<BSTR*>(a[2].pointer), static_cast<VARIANT*>(a[3].pointer),
                               static_cast<VARIANT*>(a[4].pointer));
    case 1:
        // Both modules arrive as untyped pointers and must already be IPYRModule pointers; the
        // controller is passed on as plain IUnknown.
        return module->Configure(a[0].l, static_cast<IPYRModule*>(a[1].pointer), static_cast<IPYRModule*>(a[2].pointer),
                                 a[3].unknown, a[4].bstr);
    case 2: return module->Produce(a[0].unknown);
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CallMemoryManager(void* instance, std::size_t function, const CallArgument* a)
{
    auto* manager = static_cast<IPYRMemMgr*>(instance);
    switch (function) {
    case 0: return manager->CreateMMFile(a[0].bstr, a[1].l);
    case 1: return manager->ReleaseMMFile(a[0].bstr);
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CallUserInterfaceModule(void* instance, std::size_t function, const CallArgument* a)
{
    auto* module = static_cast<IPYRUIModule*>(instance);
    if (function == 0) return module->DLLPath(static_cast<BSTR*>(a[0].pointer));
    // DLLPath is the one method served, so an index above 0 is answered as unknown.
    return DISP_E_MEMBERNOTFOUND;
}

struct RegisteredCall {
    const IID* iid;
    InterfaceCaller caller;
};

// Registration and revocation both walk this table, which keeps them matched. A further interface
// needs its call function and a row here.
const RegisteredCall kHalCalls[] = {
    {&IID_IPYRHAL, CallPyrhal},
    {&IID_IPYRModule, CallModule},
    {&IID_IPYRMemMgr, CallMemoryManager},
    {&IID_IPYRUIModule, CallUserInterfaceModule},
};

// Registered for as long as this module is loaded.
class HalInterfaceCalls {
public:
    HalInterfaceCalls()
    {
        for (const RegisteredCall& c : kHalCalls) platform::com::typelib::RegisterInterfaceCaller(c.iid, c.caller);
    }
    // Without this, the registry would keep pointers to functions in an unloaded module.
    ~HalInterfaceCalls()
    {
        for (const RegisteredCall& c : kHalCalls) platform::com::typelib::RevokeInterfaceCaller(c.iid, c.caller);
    }
    HalInterfaceCalls(const HalInterfaceCalls&) = delete;
    HalInterfaceCalls& operator=(const HalInterfaceCalls&) = delete;
};

// Its construction when the module loads registers the callers, and its destruction at unload
// revokes them; nothing else refers to it.
const HalInterfaceCalls g_halInterfaceCalls;

}  // namespace

}  // namespace hal::marshal
