// The launcher interface object. Its presentation, commands and scans are
// carried by the adapter core, which is not part of this module yet: until
// then every method answers E_NOTIMPL and leaves its out-values alone.
#include "launcher/j82_scanner.h"

HRESULT CJ82_Scanner::get_HasISISSupport(LONG*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_FriendlyName(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_ISISDriverName(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::IsInstalled(LONG*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_EventCount(SHORT*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_EventNames(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_SupportedResolutions(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::GetPresentation(ULONG, IPicture**) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::GetInterface(GUID*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::GetDefaults(_AKSCANINFO**) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::ScanCommand(_AKSCANCOMMAND, _AKSCANINFO*, _AKSTATUS*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::Scan(_AKSCANCOMMAND, _AKSCANINFO*, LONG, BYTE*, LONG*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::GetLastError(LONG*, BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_HasMFButton(LONG*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_SupportedImageCaps(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::get_ShortName(BSTR*) { return E_NOTIMPL; }
HRESULT CJ82_Scanner::GetDevicePoperties(GUID*) { return E_NOTIMPL; }
