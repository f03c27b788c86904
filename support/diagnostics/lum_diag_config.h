#pragma once

// The diagnostics-configuration server, an outside COM server, as this
// system calls it: its class, its main interface ILumDiagConfig (dual), the
// category list ILumDiagCategories and the event interface
// _ILumDiagConfigEvents. The tables of virtual methods keep the server's
// slot numbers; slots this system never calls hold placeholders.
#include "platform/com/com.h"

inline constexpr CLSID CLSID_LumDiagConfig = {
    0x45B835A2, 0x13B9, 0x4254, {0xBD, 0x73, 0x7B, 0x76, 0x07, 0xB1, 0x9E, 0x19}};
inline constexpr IID IID_ILumDiagConfig = {
    0x080AEA10, 0x544D, 0x4930, {0xA7, 0x30, 0xE7, 0x23, 0xC4, 0xC3, 0xEE, 0xED}};
inline constexpr IID IID_ILumDiagCategories = {
    0x2A3E6AFB, 0x6708, 0x401F, {0x97, 0x5E, 0xED, 0xF2, 0x36, 0x68, 0xF4, 0xBD}};
inline constexpr IID DIID__ILumDiagConfigEvents = {
    0x4910CBCE, 0x26EA, 0x46C2, {0xA5, 0xAB, 0xE5, 0xC7, 0x9E, 0x66, 0xDA, 0xA0}};

// The one event of _ILumDiagConfigEvents: the configuration changed (no
// arguments, result long).
constexpr DISPID DISPID_LumDiagConfigChanged = 1;

class ILumDiagConfig : public IDispatch {
public:
    // slot 7: the level of one category
    virtual HRESULT STDMETHODCALLTYPE QueryLevel(BSTR category, LONG* level) = 0;
    // slot 8: the level of a listed category
    virtual HRESULT STDMETHODCALLTYPE GetLevel(BSTR category, LONG* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
    // slot 11
    virtual HRESULT STDMETHODCALLTYPE SetCompany(BSTR company) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
    // slot 13
    virtual HRESULT STDMETHODCALLTYPE SetApplication(BSTR application) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused14() = 0;
    // slot 15: the application's categories, an object offering ILumDiagCategories
    virtual HRESULT STDMETHODCALLTYPE GetCategories(BSTR application, IDispatch** categories) = 0;
    // slot 16: the full path of the emitter library
    virtual HRESULT STDMETHODCALLTYPE GetEmitterPath(BSTR* path) = 0;
};
J82_INTERFACE_ID(ILumDiagConfig, IID_ILumDiagConfig);

class ILumDiagCategories : public IDispatch {
public:
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    // slot 8: the name at a 1-based index
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* name) = 0;
    // slot 9
    virtual HRESULT STDMETHODCALLTYPE Count(LONG* count) = 0;
};
J82_INTERFACE_ID(ILumDiagCategories, IID_ILumDiagCategories);

// The emitter library's one export "Emit": writes one entry. The level is
// 1, 2 or 4; every text is zero-terminated, the message may be null.
using LumDiagEmitFunction = void (*)(const WCHAR* company, LONG level, DWORD processId, DWORD threadId,
                                     const WCHAR* timestamp, const WCHAR* category, const WCHAR* message);
