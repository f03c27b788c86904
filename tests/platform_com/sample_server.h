#pragma once

// The interface of the sample in-process server J82SampleComServer.so: a
// counter object. The tests load it through the registry.
#include "platform/com/com.h"

inline constexpr CLSID CLSID_SampleCounter = {
    0x6B1F0C57, 0x3D2A, 0x4E11, {0x9A, 0x42, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66}};
inline constexpr IID IID_ISampleCounter = {
    0x6B1F0C58, 0x3D2A, 0x4E11, {0x9A, 0x42, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66}};

class ISampleCounter : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE Add(LONG amount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Total(LONG* total) = 0;
};
J82_INTERFACE_ID(ISampleCounter, IID_ISampleCounter);

inline constexpr const char* kSampleServerFile = "J82SampleComServer.so";
