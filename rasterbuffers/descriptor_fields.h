#pragma once

// The values of an image description, in the order they are kept (in a
// descriptor and in a block's record in the shared header), with the
// accessors of IRasterBlockDescriptor for each.
#include <array>
#include <cstddef>

#include "rasterbuffers/raster_block_descriptor_interface.h"

// clang-format off
#define J82_DESCRIPTOR_FIELDS(X) \
    X(Compression) \
    X(Pixels) \
    X(Interleave) \
    X(Alignment) \
    X(LineOrder) \
    X(PixelOrder) \
    X(PixelGender) \
    X(BitOrder) \
    X(BytesPerLine) \
    X(Page) \
    X(Image) \
    X(Side) \
    X(LineOffset) \
    X(NumberOfLines) \
    X(Left) \
    X(Top) \
    X(Width) \
    X(Length) \
    X(XResolution) \
    X(YResolution) \
    X(ErrorCode) \
    X(Boundary) \
    X(BitsPerPixel) \
    X(LinesPerSide) \
    X(SideOrder)
// clang-format on

namespace rasterbuffers {

enum class DescriptorField : int {
#define J82_FIELD_ENUM(Name) Name,
    J82_DESCRIPTOR_FIELDS(J82_FIELD_ENUM)
#undef J82_FIELD_ENUM
};

#define J82_FIELD_COUNT(Name) +1
inline constexpr std::size_t kDescriptorFieldCount = 0 J82_DESCRIPTOR_FIELDS(J82_FIELD_COUNT);
#undef J82_FIELD_COUNT

// Every value of one description, indexed by DescriptorField. A new
// description holds zeros.
using DescriptorValues = std::array<LONG, kDescriptorFieldCount>;

constexpr std::size_t IndexOf(DescriptorField field) { return static_cast<std::size_t>(field); }

using DescriptorGetter = HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*)(LONG*);
using DescriptorSetter = HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*)(LONG);

inline constexpr std::array<DescriptorGetter, kDescriptorFieldCount> kDescriptorGetters = {
#define J82_FIELD_GETTER(Name) &IRasterBlockDescriptor::Get##Name,
    J82_DESCRIPTOR_FIELDS(J82_FIELD_GETTER)
#undef J82_FIELD_GETTER
};

inline constexpr std::array<DescriptorSetter, kDescriptorFieldCount> kDescriptorSetters = {
#define J82_FIELD_SETTER(Name) &IRasterBlockDescriptor::Set##Name,
    J82_DESCRIPTOR_FIELDS(J82_FIELD_SETTER)
#undef J82_FIELD_SETTER
};

// Reads every value of another descriptor through its getters.
inline HRESULT ReadDescriptor(IRasterBlockDescriptor* source, DescriptorValues& values)
{
    if (source == nullptr) return E_POINTER;
    DescriptorValues read{};
    for (std::size_t i = 0; i < kDescriptorFieldCount; ++i) {
        const HRESULT hr = (source->*kDescriptorGetters[i])(&read[i]);
        if (FAILED(hr)) return hr;
    }
    values = read;
    return S_OK;
}

// Writes every value into another descriptor through its setters.
inline HRESULT WriteDescriptor(IRasterBlockDescriptor* target, const DescriptorValues& values)
{
    if (target == nullptr) return E_POINTER;
    for (std::size_t i = 0; i < kDescriptorFieldCount; ++i) {
        const HRESULT hr = (target->*kDescriptorSetters[i])(values[i]);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace rasterbuffers
