#pragma once

// The capture pipeline's interfaces, as importing their type libraries
// declares them: the module interface a pipeline drives its sources by
// (PYRModuleLib, "PYRModule.tlb"), the memory manager that has named shared
// buffers opened (PYRMemMgrLib, "PYRMemMgr.tlb"), the interface that names a
// driver's user-interface module (PYRUIModuleLib, "PYRUIModule.tlb"), and the
// pipeline's module controller. The libraries' files and the controller come
// from outside the driver stack; the calls of the interfaces the in-process
// HAL serves are registered by the HAL's modules (hal/marshal). All are dual
// interfaces: IDispatch's seven slots, then the methods in the order below.
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

// {47282BA4-C2FA-45B6-90FC-07695E85D460}
inline constexpr GUID LIBID_PYRModuleLib = {
    0x47282BA4, 0xC2FA, 0x45B6, {0x90, 0xFC, 0x07, 0x69, 0x5E, 0x85, 0xD4, 0x60}};
// {699829B9-C68F-4EC1-8F14-63AA81244094}
inline constexpr IID IID_IPYRModule = {0x699829B9, 0xC68F, 0x4EC1, {0x8F, 0x14, 0x63, 0xAA, 0x81, 0x24, 0x40, 0x94}};
// {A703AD27-932C-4944-A749-D19AE58D6EBA}
inline constexpr GUID LIBID_PYRMemMgrLib = {
    0xA703AD27, 0x932C, 0x4944, {0xA7, 0x49, 0xD1, 0x9A, 0xE5, 0x8D, 0x6E, 0xBA}};
// {DD4462D5-8845-4260-AD64-3F6F4D726759}
inline constexpr IID IID_IPYRMemMgr = {0xDD4462D5, 0x8845, 0x4260, {0xAD, 0x64, 0x3F, 0x6F, 0x4D, 0x72, 0x67, 0x59}};
// {C572629D-CF30-4457-ADB2-89FC8257F39E}
inline constexpr GUID LIBID_PYRUIModuleLib = {
    0xC572629D, 0xCF30, 0x4457, {0xAD, 0xB2, 0x89, 0xFC, 0x82, 0x57, 0xF3, 0x9E}};
// {2A03A99C-C197-40AF-8B87-78F308E56CED}
inline constexpr IID IID_IPYRUIModule = {0x2A03A99C, 0xC197, 0x40AF, {0x8B, 0x87, 0x78, 0xF3, 0x08, 0xE5, 0x6C, 0xED}};
// {B3B5978A-710C-4353-88EF-89A74F41700A}
inline constexpr IID IID_IModuleController = {
    0xB3B5978A, 0x710C, 0x4353, {0x88, 0xEF, 0x89, 0xA7, 0x4F, 0x41, 0x70, 0x0A}};

// A module of the pipeline: a source configures itself from the settings
// document and produces one page into the pipeline's payload per call.
class IPYRModule : public IDispatch {
public:
    // 7: the HAL interface's control request (the same control words).
    virtual HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn,
                                              VARIANT* pvBufOut) = 0;
    // 8: the module's place in the pipeline (its number, the preceding and
    // the following module), the pipeline's controller and the settings.
    virtual HRESULT STDMETHODCALLTYPE Configure(LONG lModuleId, IPYRModule* modPrecursor, IPYRModule* modSuccessor,
                                                IUnknown* pController, BSTR strSettings) = 0;
    // 9: one page into the payload (a raster-block set).
    virtual HRESULT STDMETHODCALLTYPE Produce(IUnknown* plData) = 0;
};
J82_INTERFACE_ID(IPYRModule, IID_IPYRModule);

// The memory manager: a named file mapping that the client created, kept
// open (or let go) by the side that scans into it.
class IPYRMemMgr : public IDispatch {
public:
    // 7, 8.
    virtual HRESULT STDMETHODCALLTYPE CreateMMFile(BSTR strName, LONG lReqSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseMMFile(BSTR strName) = 0;
};
J82_INTERFACE_ID(IPYRMemMgr, IID_IPYRMemMgr);

// The user-interface module of a driver.
class IPYRUIModule : public IDispatch {
public:
    // 7: the full path of the module (a new string).
    virtual HRESULT STDMETHODCALLTYPE DLLPath(BSTR* strDLLPath) = 0;
};
J82_INTERFACE_ID(IPYRUIModule, IID_IPYRUIModule);

// The pipeline's controller, as its modules see it.
class IModuleController : public IDispatch {
public:
    // 7, 8: the modules the controller runs.
    virtual HRESULT STDMETHODCALLTYPE GetModuleCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetModule(LONG index, IUnknown** module) = 0;
    // 9, 10: the run of the pipeline.
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // 11: 0 idle, 1 running, 2 stopping.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG* state) = 0;
    // 12: asks the modules to give up the run.
    virtual HRESULT STDMETHODCALLTYPE RequestAbort() = 0;
    // 13: whether a module should give up now (non-zero: abort).
    virtual HRESULT STDMETHODCALLTYPE QueryAbort(VARIANT_BOOL* abort) = 0;
};
J82_INTERFACE_ID(IModuleController, IID_IModuleController);
