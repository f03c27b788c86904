#pragma once

// SetupAPI over the device tree (device_tree.h): device-information sets of
// device interfaces and of their devices, their enumeration, their interface
// paths, the devices' registry properties and their registry keys.
//
// A set is a snapshot of which devices and interfaces the tree held when it
// was made; properties and keys are read from the tree when asked for, as
// Windows reads them. A device's DevInst is its device node in the
// configuration manager (cfgmgr.h): the same value in every set of the
// process, for as long as the process lives. SP_DEVICE_INTERFACE_DATA and
// SP_DEVINFO_DATA records must carry their own size in cbSize, and a detail
// record sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) (8), else the call fails
// with ERROR_INVALID_USER_BUFFER.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"

using HDEVINFO = void*;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPINT_ACTIVE = 0x00000001;
constexpr DWORD SPINT_DEFAULT = 0x00000002;
constexpr DWORD SPINT_REMOVED = 0x00000004;

// SetupDiOpenDevRegKey: the scope (both name the one hardware profile the
// stand-in has) and the key: the device's hardware key (the "Device
// Parameters" key of its device node) or its driver key (the device key
// under the setup class).
constexpr DWORD DICS_FLAG_GLOBAL = 0x00000001;
constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 0x00000002;
constexpr DWORD DIREG_DEV = 0x00000001;
constexpr DWORD DIREG_DRV = 0x00000002;

// Device registry properties: each is a value of the device node
// (SYSTEM\CurrentControlSet\Enum\<instance id>), but the enumerator name,
// which is the first part of the instance id ("USB").
constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;            // REG_SZ
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;            // REG_MULTI_SZ
constexpr DWORD SPDRP_COMPATIBLEIDS = 0x00000002;         // REG_MULTI_SZ
constexpr DWORD SPDRP_SERVICE = 0x00000004;               // REG_SZ
constexpr DWORD SPDRP_CLASS = 0x00000007;                 // REG_SZ
constexpr DWORD SPDRP_CLASSGUID = 0x00000008;             // REG_SZ
constexpr DWORD SPDRP_DRIVER = 0x00000009;                // REG_SZ: "{setup class}\NNNN"
constexpr DWORD SPDRP_CONFIGFLAGS = 0x0000000A;           // REG_DWORD
constexpr DWORD SPDRP_MFG = 0x0000000B;                   // REG_SZ
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;          // REG_SZ
constexpr DWORD SPDRP_LOCATION_INFORMATION = 0x0000000D;  // REG_SZ
constexpr DWORD SPDRP_ENUMERATOR_NAME = 0x00000016;       // REG_SZ

// SetupAPI's own errors (the last error), with their Windows values.
constexpr DWORD ERROR_KEY_DOES_NOT_EXIST = 0xE0000204;
constexpr DWORD ERROR_INVALID_REG_PROPERTY = 0xE0000209;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

// The interface class of still-image devices.
inline constexpr GUID GUID_DEVINTERFACE_IMAGE = {
    0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == (sizeof(void*) == 8 ? 32 : 28));
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == (sizeof(void*) == 8 ? 32 : 28));
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

// The path follows the size field, ended by a zero, in a record as long as
// the caller allocated (the required size).
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

extern "C" {
// The interfaces of one class (or of all, with DIGCF_ALLCLASSES and no
// class), with DIGCF_DEVICEINTERFACE; without it the interfaces of the
// devices of one setup class. DIGCF_PRESENT keeps present devices only. An
// enumerator names a device instance id or the start of one ("USB").
// INVALID_HANDLE_VALUE on failure.
J82_PLATFORM_API HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags);
// The interface of the class at memberIndex (counting that class's
// interfaces, of one device when deviceInfoData is given);
// ERROR_NO_MORE_ITEMS past the last one.
J82_PLATFORM_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData,
                                                  const GUID* interfaceClassGuid, DWORD memberIndex,
                                                  PSP_DEVICE_INTERFACE_DATA interfaceData);
// Without a detail record (and size 0) it fails with ERROR_INSUFFICIENT_
// BUFFER and gives the required size; with one, it writes the path.
J82_PLATFORM_API BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                       PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                                       LPDWORD requiredSize, PSP_DEVINFO_DATA deviceInfoData);
J82_PLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// The device at memberIndex, in the order its first interface has in the
// set; ERROR_NO_MORE_ITEMS past the last one.
J82_PLATFORM_API BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData);
// One property of a device of the set (its DevInst names it). The value's
// registry type goes to *regDataType when asked for. Without a buffer (and
// size 0), or with one that is too short, the call fails with ERROR_
// INSUFFICIENT_BUFFER and gives the size in *requiredSize; a property the
// device does not have fails with ERROR_INVALID_DATA, an unknown property
// with ERROR_INVALID_REG_PROPERTY, a device not in the set with ERROR_NO_
// SUCH_DEVINST.
J82_PLATFORM_API BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                                        LPDWORD regDataType, LPBYTE buffer, DWORD bufferSize,
                                                        LPDWORD requiredSize);
// Opens the device's hardware key (DIREG_DEV) or driver key (DIREG_DRV) with
// the access asked for; the caller closes it with RegCloseKey. Fails with
// INVALID_HANDLE_VALUE and the last error: ERROR_KEY_DOES_NOT_EXIST when the
// device has no such key, ERROR_INVALID_FLAGS for another scope or key kind,
// ERROR_NO_SUCH_DEVINST for a device not in the set (or no longer in the
// tree), or the registry's error.
J82_PLATFORM_API HKEY SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData, DWORD scope, DWORD hwProfile,
                                           DWORD keyType, REGSAM desired);
}
