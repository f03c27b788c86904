// Local-server activation: a class whose server is a program of its own
// (HKCR\CLSID\{...}\LocalServer32), started or found running and reached
// across processes. Not reachable yet: every class answers as unknown here,
// so a class with only a local server is REGDB_E_CLASSNOTREG.
#include "platform/base/win_errors.h"
#include "platform/com/class_object_routes.h"

namespace platform::com {

HRESULT LocalServerClassObject(REFCLSID, DWORD, REFIID, void** object)
{
    *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}

}  // namespace platform::com
