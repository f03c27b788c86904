#pragma once

// The HAL service instances a client can open through the in-process HAL:
// instance D is the class PYRHALJ82_D of J82HQ, named in the open request.
#include <string>

#include "tools/j82-scan/online_event.h"

namespace j82scan {

// The open request naming instance D's class.
std::u16string HalOpenRequest(int instance);

// An instance registered as a COM local server ("RegServer") runs no
// service that holds its scanner's device-online event, so the client
// holds it, as on the driver's road: found through the class's
// LocalServer32 program (J82HQ_NNNN_D.exe) and the SymbolicName of device
// key NNNN. An instance registered as a service holds its own and nothing
// is done. False with the reason when the instance is not registered.
bool HoldOnlineEventOfLocalServer(int instance, HeldOnlineEvent& online, std::string& error);

}  // namespace j82scan
