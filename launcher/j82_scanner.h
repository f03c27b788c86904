#pragma once

// Scanner_J82: the COM class the launcher creates, one object per scanner
// it handles. It answers the presentation itself and leaves discovery,
// commands and scans to the adapter core. Each object holds a lock on the
// module for its life.
#include "launcher/ak4pyrhal.h"
#include "launcher/hardware_interface.h"
#include "platform/com/atl/atl.h"

// The scanner's USB identifiers.
constexpr WORD kJ82UsbVendorId = 0x4A82;
constexpr WORD kJ82UsbProductId = 0x0082;

class CJ82_Scanner : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CJ82_Scanner, &CLSID_Scanner_J82>,
                     public IHardwareInterface,
                     public CAK4PYRHAL {
public:
    CJ82_Scanner();

    BEGIN_COM_MAP(CJ82_Scanner)
        COM_INTERFACE_ENTRY(IHardwareInterface)
    END_COM_MAP()

    _AKSTATUS Initialize(_AKSCANINFO* pinfo) override;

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

// The default scan information of the scanner (GetDefaults).
_AKSCANINFO J82DefaultScanInfo();
