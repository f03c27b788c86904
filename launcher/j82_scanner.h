#pragma once

// Scanner_J82: the COM class the launcher creates. Each object holds a lock
// on the module for its life.
#include "launcher/hardware_interface.h"
#include "platform/com/atl/atl.h"

class CJ82_Scanner : public CComObjectRootEx<CComSingleThreadModel>, public IHardwareInterface {
public:
    BEGIN_COM_MAP(CJ82_Scanner)
        COM_INTERFACE_ENTRY(IHardwareInterface)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE get_HasISISSupport(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_FriendlyName(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE get_ISISDriverName(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE IsInstalled(LONG* Status) override;
    HRESULT STDMETHODCALLTYPE get_EventCount(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE get_EventNames(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE get_SupportedResolutions(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE GetPresentation(ULONG index, IPicture** picon) override;
    HRESULT STDMETHODCALLTYPE GetInterface(GUID* pVal) override;
    HRESULT STDMETHODCALLTYPE GetDefaults(_AKSCANINFO** pVal) override;
    HRESULT STDMETHODCALLTYPE ScanCommand(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, _AKSTATUS* Status) override;
    HRESULT STDMETHODCALLTYPE Scan(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, LONG size, BYTE* pBuf,
                                   LONG* written) override;
    HRESULT STDMETHODCALLTYPE GetLastError(LONG* error, BSTR* errormsg) override;
    HRESULT STDMETHODCALLTYPE get_HasMFButton(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_SupportedImageCaps(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE get_ShortName(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE GetDevicePoperties(GUID* guid) override;
};
