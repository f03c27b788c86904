#pragma once

// A module's own type library (its TYPELIB resource 1) registered and
// unregistered with the module, per user when per-user registration is on.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

J82_PLATFORM_API HRESULT AtlRegisterTypeLib(HMODULE module, LPCOLESTR index);
J82_PLATFORM_API HRESULT AtlUnRegisterTypeLib(HMODULE module, LPCOLESTR index);
