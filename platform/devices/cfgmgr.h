#pragma once

// The configuration manager over the device tree (device_tree.h): a device
// node (DEVINST) stands for one installed device, by its instance id. The
// DevInst of an SP_DEVINFO_DATA (setup_api.h) is such a node; a node keeps
// its value for the life of the process. Calls answer a CONFIGRET and never
// set the last error.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/registry/registry.h"

using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;
using REGDISPOSITION = ULONG;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_OUT_OF_MEMORY = 0x02;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_INVALID_DEVINST = CR_INVALID_DEVNODE;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_NO_SUCH_DEVINST = CR_NO_SUCH_DEVNODE;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_REGISTRY_ERROR = 0x1D;
constexpr CONFIGRET CR_INVALID_DATA = 0x1F;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_NO_SUCH_REGISTRY_KEY = 0x2E;
constexpr CONFIGRET CR_ACCESS_DENIED = 0x33;

// Device node status bits. A present device of the tree is started with its
// driver loaded, removable; it has no problem.
constexpr ULONG DN_ROOT_ENUMERATED = 0x00000001;
constexpr ULONG DN_DRIVER_LOADED = 0x00000002;
constexpr ULONG DN_ENUM_LOADED = 0x00000004;
constexpr ULONG DN_STARTED = 0x00000008;
constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
constexpr ULONG DN_DISABLEABLE = 0x00002000;
constexpr ULONG DN_REMOVABLE = 0x00004000;

// CM_Open_DevNode_Key: which key of the node, and whether it is made.
constexpr ULONG CM_REGISTRY_HARDWARE = 0x00000000;  // the node's "Device Parameters" key
constexpr ULONG CM_REGISTRY_SOFTWARE = 0x00000001;  // its driver key under the setup class
constexpr ULONG CM_REGISTRY_USER = 0x00000100;
constexpr ULONG CM_REGISTRY_CONFIG = 0x00000200;
constexpr REGDISPOSITION RegDisposition_OpenAlways = 0x00000000;
constexpr REGDISPOSITION RegDisposition_OpenExisting = 0x00000001;

extern "C" {
// The node's status and problem number (0). A device that is installed but
// not plugged in is a phantom, as on Windows: CR_NO_SUCH_DEVINST, like a node
// whose device was removed; CR_INVALID_DEVINST for a value that never named
// a node; CR_INVALID_FLAG for flags other than 0.
J82_PLATFORM_API CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags);
// Opens (with RegDisposition_OpenAlways makes) the node's hardware or
// software key with the access asked for; the caller closes it with
// RegCloseKey. CR_NO_SUCH_REGISTRY_KEY when the key is missing and not to be
// made, or the device has no driver key; CR_INVALID_FLAG for per-user or
// per-profile keys, which the stand-in does not keep; CR_NO_SUCH_DEVINST for
// a device no longer in the tree (phantoms have their keys).
J82_PLATFORM_API CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM desired, ULONG hardwareProfile,
                                               REGDISPOSITION disposition, PHKEY key, ULONG flags);
}
