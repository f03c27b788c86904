/*
 * Answers status queries and registry key opens for device nodes. Both calls first turn the
 * DEVINST into an instance id and then ask the device tree about that id: a status query needs the
 * device present, a key open only needs it installed. Registry results are folded into CONFIGRET
 * codes.
 */
#include "platform/devices/cfgmgr.h"

#include "platform/base/win_errors.h"
#include "platform/devices/device_nodes.h"

using namespace platform::devices;

CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags)
{
    if (status == nullptr || problemNumber == nullptr) return CR_INVALID_POINTER;
    if (flags != 0) return CR_INVALID_FLAG;
    const auto instanceId = InstanceIdOfNode(devInst);
    if (!instanceId) return CR_INVALID_DEVINST;
    // The outputs are written only past this check, so the caller's variables keep their values on
    // failure.
    if (!IsDevicePresent(*instanceId)) return CR_NO_SUCH_DEVINST;
    *status = DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE | DN_REMOVABLE;
    *problemNumber = 0;
    return CR_SUCCESS;
}

CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM desired, ULONG, REGDISPOSITION disposition, PHKEY key,
                              ULONG flags)
{
    if (key == nullptr) return CR_INVALID_POINTER;
    *key = nullptr;
    // Compared as a whole, so a combination such as CM_REGISTRY_SOFTWARE | CM_REGISTRY_USER
    // (0x101) is refused too.
    if ((flags != CM_REGISTRY_HARDWARE && flags != CM_REGISTRY_SOFTWARE) ||
        (disposition != RegDisposition_OpenAlways && disposition != RegDisposition_OpenExisting)) {
        return CR_INVALID_FLAG;
    }
    const auto instanceId = InstanceIdOfNode(devInst);
    if (!instanceId) return CR_INVALID_DEVINST;
    if (!IsDeviceInstalled(*instanceId)) return CR_NO_SUCH_DEVINST;

    std::u16string path;
    if (flags == CM_REGISTRY_HARDWARE) {
        path = HardwareKeyPath(*instanceId);
    } else {
        const auto driverKey = DriverKeyPath(*instanceId);
        if (!driverKey) return CR_NO_SUCH_REGISTRY_KEY;
        path = *driverKey;
    }
    LSTATUS result = ERROR_SUCCESS;
    if (disposition == RegDisposition_OpenExisting) {
        result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, desired, key);
    } else {
        // Opens the key if it exists and makes it otherwise; the caller is not told which
        // happened.
        result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, desired,
                                 nullptr, key, nullptr);
    }
    if (result == ERROR_SUCCESS) return CR_SUCCESS;
    *key = nullptr;
    if (result == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) return CR_NO_SUCH_REGISTRY_KEY;
    if (result == static_cast<LSTATUS>(ERROR_ACCESS_DENIED)) return CR_ACCESS_DENIED;
    return CR_REGISTRY_ERROR;
}
