// The launcher interface object: the presentation of the scanner, and the
// commands and scans handed to the adapter core.
#include "launcher/j82_scanner.h"

#include <cstdio>
#include <cstring>

#include "launcher/presentation_pictures.h"
#include "platform/com/task_memory.h"

namespace {

// Hands the caller a new BSTR, to be released with SysFreeString.
HRESULT CopyText(const char16_t* text, BSTR* out)
{
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Four hexadecimal digits with leading zeros: 0x4A82 and 0x0082 give "USB\VID_4A82&PID_0082", 21
// characters that fit the buffer with the terminator.
std::u16string HardwareIdOf(WORD vendorId, WORD productId)
{
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", vendorId, productId);
    return platform::Widen(text);
}

}  // namespace

// Fields not named here stay zero from the initializer. The window matches the resolution: 2550 /
// 300 = 8.5 and 3300 / 300 = 11. Config later recomputes lines, widths and pixel bits from the
// window and data type.
_AKSCANINFO J82DefaultScanInfo()
{
    _AKSCANINFO info{};
    info.ADF = 2;
    info.OpticalXResolution = 600;
    info.OpticalYResolution = 600;
    info.MaxBitDepthPerPixel = 16;
    info.BedWidth = 8500;
    info.BedHeight = 14000;
    info.ADFBedWidth = 8500;
    info.ADFBedHeight = 236000;
    info.ADFMaxPages = 50;
    info.SupportedCompressionType = 0x40000;
    info.SupportedDataTypes = 0x38222407;
    info.WidthPixels = 2550;
    info.WidthBytes = 319;
    info.Lines = 3300;
    info.DataType = AKSCANMODE_COLOR;
    info.PixelBits = 24;
    info.Intensity = 50;
    info.Contrast = 50;
    info.Threshold = 50;
    info.Xresolution = 300;
    info.Yresolution = 300;
    info.RedGamma = 185;
    info.GreenGamma = 185;
    info.BlueGamma = 185;
    info.Window = {0, 0, 2550, 3300};
    info.ScanHardware = AKSCANHRDW_ADF;
    info.Duplex = 1;
    info.RawPixelOrder = 1;
    info.bNeedDataAlignment = 1;
    info.MaxBufferSize = 64000;
    return info;
}

// Replaces the core's general values, such as the 350 by 250 minimum, with those of this model.
CJ82_Scanner::CJ82_Scanner()
{
    m_imageCaps = u"CUSTOMDSDATA,MOIRE,INVERT,MULTITWAIN,MULTISCANNER,DUPLEX,FLIPBACKSIDE,DOUBLEFD";
    m_baseFriendlyName = u"Stravo J82 Scanner";
    m_friendlyName = m_baseFriendlyName.c_str();
    m_hardwareId = HardwareIdOf(kJ82UsbVendorId, kJ82UsbProductId);
    m_minWidth = 200;
    m_minHeight = 200;
    m_minLongDocument = 14000;
    // Asked once per object, so creating a scanner also loads the image-processing module for a
    // moment. The answer selects the list in get_SupportedResolutions.
    m_oem1 = QueryHalModuleFeature(u"OEM1");
    m_defaults = J82DefaultScanInfo();
}

// The wrapper must exist before the core's Initialize, which fails without it. It is created on
// first use and reused when the launcher initializes again.
_AKSTATUS CJ82_Scanner::Initialize(_AKSCANINFO* pinfo)
{
    if (!m_twain) m_twain = std::make_unique<CTWAINwrapOver>();
    return CAK4PYRHAL::Initialize(pinfo);
}

HRESULT CJ82_Scanner::get_HasISISSupport(LONG*) { return E_NOTIMPL; }

HRESULT CJ82_Scanner::get_FriendlyName(BSTR* pVal)
{
    if (pVal == nullptr) return E_POINTER;
    *pVal = m_friendlyName.Copy();
    return S_OK;
}

HRESULT CJ82_Scanner::get_ISISDriverName(BSTR*) { return E_NOTIMPL; }

// Searches into a local, so a caller may pass null and otherwise gets 0 unless the core reports a
// find.
HRESULT CJ82_Scanner::IsInstalled(LONG* Status)
{
    LONG found = 0;
    const HRESULT hr = CAK4PYRHAL::IsInstalled(&found);
    if (Status != nullptr) *Status = found;
    return hr;
}

// Equals the number of F1 to F9 entries in get_EventNames.
HRESULT CJ82_Scanner::get_EventCount(SHORT* pVal)
{
    if (pVal == nullptr) return E_POINTER;
    *pVal = 9;
    return S_OK;
}

HRESULT CJ82_Scanner::get_EventNames(BSTR* pVal)
{
    return CopyText(u"SIMPLEX:DUPLEX:F1,F2,F3,F4,F5,F6,F7,F8,F9", pVal);
}

HRESULT CJ82_Scanner::get_SupportedResolutions(BSTR* pVal)
{
    return CopyText(m_oem1 ? u"100,150,200,300,400,500,600" : u"200,300,600", pVal);
}

// Pictures 0 to 2 exist. The index is checked first, so index 3 with a null pointer gives
// E_INVALIDARG.
HRESULT CJ82_Scanner::GetPresentation(ULONG index, IPicture** picon)
{
    if (index > 2) return E_INVALIDARG;
    if (picon == nullptr) return E_POINTER;
    return CreatePresentationPicture(index, picon);
}

HRESULT CJ82_Scanner::GetInterface(GUID* pVal)
{
    if (pVal == nullptr) return E_POINTER;
    *pVal = CLSID_Scanner_J82;
    return S_OK;
}

// Each call returns a separate block that the caller releases with CoTaskMemFree, so changes to it
// do not reach m_defaults. The bytewise copy requires _AKSCANINFO to stay a plain structure.
HRESULT CJ82_Scanner::GetDefaults(_AKSCANINFO** pVal)
{
    if (pVal == nullptr) return E_POINTER;
    auto* copy = static_cast<_AKSCANINFO*>(CoTaskMemAlloc(sizeof(_AKSCANINFO)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, &m_defaults, sizeof(_AKSCANINFO));
    *pVal = copy;
    return S_OK;
}

HRESULT CJ82_Scanner::ScanCommand(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, _AKSTATUS* Status)
{
    return CAK4PYRHAL::ScanCommand(cmd, pinfo, Status);
}

HRESULT CJ82_Scanner::Scan(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, LONG size, BYTE* pBuf, LONG* written)
{
    return CAK4PYRHAL::Scan(cmd, pinfo, size, pBuf, written);
}

// Both pointers are checked before either is written. The status is the one ScanCommand or
// ReadData left behind; the text is a copy the caller owns.
HRESULT CJ82_Scanner::GetLastError(LONG* error, BSTR* errormsg)
{
    if (error == nullptr || errormsg == nullptr) return E_POINTER;
    *error = static_cast<LONG>(m_lastStatus);
    *errormsg = m_errorMessage.Copy();
    return S_OK;
}

HRESULT CJ82_Scanner::get_HasMFButton(LONG* pVal)
{
    if (pVal == nullptr) return E_POINTER;
    *pVal = 1;
    return S_OK;
}

HRESULT CJ82_Scanner::get_SupportedImageCaps(BSTR* pVal)
{
    if (pVal == nullptr) return E_POINTER;
    *pVal = m_imageCaps.Copy();
    return S_OK;
}

HRESULT CJ82_Scanner::get_ShortName(BSTR* pVal) { return CopyText(u"J82", pVal); }

// Despite its name it returns the class identifier, exactly as GetInterface does.
HRESULT CJ82_Scanner::GetDevicePoperties(GUID* guid) { return GetInterface(guid); }
