#pragma once

// SetupAPI over the device tree (device_tree.h): device-information sets of
// device interfaces, their enumeration and their interface paths.
//
// A set is a snapshot of the tree taken when it is made. SP_DEVICE_INTERFACE_
// DATA and SP_DEVINFO_DATA records must carry their own size in cbSize, and a
// detail record sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) (8), else the call
// fails with ERROR_INVALID_USER_BUFFER.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/guid.h"

using HDEVINFO = void*;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPINT_ACTIVE = 0x00000001;
constexpr DWORD SPINT_DEFAULT = 0x00000002;
constexpr DWORD SPINT_REMOVED = 0x00000004;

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
}
