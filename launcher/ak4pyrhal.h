#pragma once

// The adapter core: the state of the scanner the object stands for, its
// discovery in the registry, the launcher's commands and the scan through
// the TWAIN wrapper it owns.
#include <memory>
#include <string>

#include "launcher/ak_scan_types.h"
#include "launcher/twain_wrap.h"
#include "platform/com/atl/com_bstr.h"
#include "support/logging/log_client.h"

class CAK4PYRHAL {
public:
    J82_LOG_CLIENT_METHODS(u"AK4PYRHAL Interface")

    CAK4PYRHAL();
    virtual ~CAK4PYRHAL();
    CAK4PYRHAL(const CAK4PYRHAL&) = delete;
    CAK4PYRHAL& operator=(const CAK4PYRHAL&) = delete;

    virtual _AKSTATUS Initialize(_AKSCANINFO* pinfo);
    virtual _AKSTATUS Uninitialize();
    virtual _AKSTATUS GetADFStatus();
    virtual _AKSTATUS Config(_AKSCANINFO* pinfo);
    virtual _AKSTATUS Start(_AKSCANINFO* pinfo);
    virtual ULONG ReadData(_AKSCANINFO* pinfo, BYTE* buffer, ULONG size, _AKSTATUS* status);
    virtual _AKSTATUS Finish(_AKSCANINFO* pinfo);
    virtual _AKSTATUS Cancel();
    virtual _AKSTATUS CustomizeEvent(_AKSCANINFO* pinfo);
    virtual std::string GetNetworkName();

    // Every outcome is in *status (and the last status); always S_OK.
    HRESULT ScanCommand(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, _AKSTATUS* status);
    // The status of the step as an HRESULT (error statuses are failures).
    HRESULT Scan(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, LONG size, BYTE* buffer, LONG* written);
    // Finds the device whose friendly name is the object's; S_OK after a
    // complete search, E_FAIL without a device list. *status (may be null)
    // is 1 when it was found.
    HRESULT IsInstalled(LONG* status);
    bool ReadDeviceKeyValues(const std::u16string& keyPath, std::u16string* friendlyName, std::u16string* dsPath,
                             std::u16string* inprocClsid, std::u16string* halClsid, bool friendlyNameOnly);
    // The friendly names of every installed device of the model, joined by
    // ":", become the current friendly name; a numbered device's launcher
    // profile is seeded from the first device's.
    void PutListInFriendlyName();
    bool QueryHalModuleFeature(const std::u16string& name);

    const std::u16string& DevicePath() const { return m_devicePath; }
    const std::u16string& DataSourcePath() const { return m_dataSourcePath; }

protected:
    _AKSTATUS m_lastStatus = AKHARDWARE_STATUS_OK;
    LONG m_friendlyNumber = 0;
    std::u16string m_baseFriendlyName;
    CComBSTR m_friendlyName;
    CComBSTR m_imageCaps;
    CComBSTR m_errorMessage;
    std::u16string m_hardwareId;
    std::u16string m_devicePath;
    std::u16string m_dataSourcePath;
    std::u16string m_inprocClsid;
    std::u16string m_halClsid;
    std::u16string m_alternativeHardwareId;
    std::u16string m_deviceKeyPath;
    _AKSCANINFO m_defaults{};
    LONG m_minWidth = 350;
    LONG m_minHeight = 250;
    LONG m_minLongDocument = 0;
    bool m_duplex = false;
    bool m_pageEnded = false;
    _AKSTATUS m_scanError = AKHARDWARE_STATUS_OK;
    bool m_scannerType = false;
    std::unique_ptr<CTWAINwrap> m_twain;
    bool m_oem1 = false;
};

// Replaces the USB device-interface class in every string of a
// multi-string (ended by an empty string) by the still-image class; the
// count of replacements. A string without its terminator is searched no
// further than length characters.
int DevicePathToImageInterface(char16_t* multiString, size_t length);

// The launcher's profile file of a friendly name, "Profiles\<name>.ak" in the
// launcher's folder under program files; empty for a name that would leave
// that folder (one with a backslash, a slash or "..").
std::u16string LauncherProfilePath(const std::u16string& friendlyName);
