#pragma once

// Internal: the ways CoGetClassObject reaches a class object, one file
// each. A route answers REGDB_E_CLASSNOTREG when the class cannot be reached
// its way, so that the next route is tried; any other failure is the
// class's own. Local-server activation (LocalServer32 in another process)
// plugs in as LocalServerClassObject without touching the others. The
// routes that start or serve connections to other processes (the
// registered classes and the local servers) are in platform/com/servers/,
// over the connections of platform/com/marshal/ that use the rest.
#include "platform/com/guid.h"

namespace platform::com {

// The platform's own classes (the Global Interface Table).
HRESULT SystemClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);
// Class objects the process registered with CoRegisterClassObject.
HRESULT RegisteredClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);
// In-process servers through HKCR\CLSID\{...}\InprocServer32.
HRESULT InprocServerClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);
// Local servers through HKCR\CLSID\{...}\LocalServer32.
HRESULT LocalServerClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);

// Local-server registrations as other processes reach them: the apartment
// a published registration of the class serves its clients in (false when
// none is published), and, run in that apartment, its class object.
bool LocalServerApartment(REFCLSID clsid, DWORD& apartment);
HRESULT LocalServerClassObjectForPeer(REFCLSID clsid, REFIID iid, void** object);

// Unloads the in-process servers that say they may go.
void FreeUnusedInprocServers();

// The class objects were resumed: the server process serves again.
void ServerProcessResumed();

}  // namespace platform::com
