/*
 * Fixes the binary contract between the launcher and the adapter: one COM interface and the
 * identifiers by which library, class and module are registered and found. The launcher reaches
 * the methods through the virtual table, so their order and signatures are part of the contract.
 * Results come back through pointers and the HRESULT tells whether they were set. CJ82_Scanner
 * implements the interface, while registration takes its identifiers from here.
 */
#pragma once

// The launcher's hardware-module interface, as the adapter's type library
// declares it, and the identifiers of that library.
#include "launcher/ak_scan_types.h"
#include "platform/com/guid.h"
#include "platform/com/interface_id.h"
#include "platform/com/unknown.h"

// A forward declaration is enough because the interface passes nothing but pointers to it.
class IPicture;  // the presentation pictures' interface

// Library J82AK4HALLib, version 1.0.
inline constexpr GUID LIBID_J82AK4HALLib = {
    0x9506DBC5, 0xE5F8, 0x4644, {0x83, 0xD3, 0x1B, 0x99, 0x66, 0x3F, 0xF2, 0x9C}};
inline constexpr CLSID CLSID_Scanner_J82 = {
    0x72387F00, 0x6A2E, 0x4E02, {0x80, 0x9F, 0xA1, 0xF5, 0x8B, 0x57, 0xF3, 0x90}};
inline constexpr IID IID_IHardwareInterface = {
    0x09B12B6B, 0xED59, 0x40BE, {0xA5, 0x5E, 0x4F, 0xFC, 0xDD, 0x29, 0x19, 0x7F}};
// The AppID of the module and the launcher's category of hardware modules.
inline constexpr GUID APPID_AKJ82 = {0x146BB43A, 0xA250, 0x4340, {0x98, 0x9B, 0xBE, 0xC5, 0x69, 0xFE, 0xE4, 0x82}};
// AddClassReplacements repeats this value as text.
inline constexpr GUID CATID_AK4HardwareModule = {
    0x7E8EE208, 0x5384, 0x4BCF, {0x8D, 0xA0, 0x5F, 0x4E, 0xCA, 0x43, 0xD2, 0xA0}};

// The three IUnknown methods occupy the first slots. Inserting, removing or reordering a method
// shifts the later ones for callers already built.
class IHardwareInterface : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE get_HasISISSupport(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FriendlyName(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ISISDriverName(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsInstalled(LONG* Status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EventCount(SHORT* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EventNames(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedResolutions(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPresentation(ULONG index, IPicture** picon) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterface(GUID* pVal) = 0;
    // The callee allocates the structure with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE GetDefaults(_AKSCANINFO** pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScanCommand(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, _AKSTATUS* Status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Scan(_AKSCANCOMMAND cmd, _AKSCANINFO* pinfo, LONG size, BYTE* pBuf,
                                           LONG* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastError(LONG* error, BSTR* errormsg) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasMFButton(LONG* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedImageCaps(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShortName(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevicePoperties(GUID* guid) = 0;
};
J82_INTERFACE_ID(IHardwareInterface, IID_IHardwareInterface);
