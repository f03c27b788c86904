#include "platform/com/marshal/wire_values.h"

#include <cstring>
#include <vector>

#include "platform/base/win_errors.h"

namespace platform::com::marshal {

namespace {

constexpr VARTYPE kByteArrayType = VT_ARRAY | VT_UI1;
constexpr USHORT kMaxArrayDimensions = 32;

bool IsByteSafeArray(const SAFEARRAY* array) { return array == nullptr || (array->cbElements == 1 && array->cDims > 0); }

size_t ByteArrayCount(const SAFEARRAY* array)
{
    size_t count = 1;
    for (USHORT i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
    return count;
}

void WriteByteSafeArray(WireWriter& out, const SAFEARRAY* array)
{
    out.U8(array == nullptr ? 0 : 1);
    if (array == nullptr) return;
    out.U16(array->cDims);
    // Stored last dimension first; sent first dimension first.
    for (USHORT d = array->cDims; d > 0; --d) {
        out.U32(array->rgsabound[d - 1].cElements);
        out.I32(array->rgsabound[d - 1].lLbound);
    }
    out.Bytes(array->pvData, ByteArrayCount(array));
}

bool ReadByteSafeArray(WireReader& in, SAFEARRAY*& array)
{
    array = nullptr;
    if (!in.Flag()) return in.Ok();
    const USHORT dims = in.U16();
    if (!in.Ok() || dims == 0 || dims > kMaxArrayDimensions) return false;
    std::vector<SAFEARRAYBOUND> bounds(dims);
    size_t count = 1;
    for (SAFEARRAYBOUND& b : bounds) {
        b.cElements = in.U32();
        b.lLbound = in.I32();
        if (__builtin_mul_overflow(count, static_cast<size_t>(b.cElements), &count)) return false;
    }
    // The elements must be in the frame before anything is allocated.
    if (!in.Ok() || count > in.Remaining()) return false;
    const std::uint8_t* data = in.Bytes(count);
    if (!in.Ok()) return false;
    array = SafeArrayCreate(VT_UI1, dims, bounds.data());
    if (array == nullptr) return false;
    if (count > 0) std::memcpy(array->pvData, data, count);
    return true;
}

}  // namespace

void WriteBstr(WireWriter& out, BSTR text)
{
    out.U8(text == nullptr ? 0 : 1);
    if (text == nullptr) return;
    const UINT bytes = SysStringByteLen(text);
    out.U32(bytes);
    out.Bytes(text, bytes);
}

bool ReadBstr(WireReader& in, BSTR& text)
{
    text = nullptr;
    if (!in.Flag()) return in.Ok();
    const std::uint32_t bytes = in.U32();
    if (!in.Ok() || bytes > in.Remaining()) return false;
    const std::uint8_t* data = in.Bytes(bytes);
    if (!in.Ok()) return false;
    text = SysAllocStringByteLen(reinterpret_cast<const char*>(data), bytes);
    return text != nullptr;
}

bool IsMarshallableVariant(const VARIANT& value)
{
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_BOOL:
    case VT_BSTR: return true;
    case kByteArrayType: return IsByteSafeArray(value.parray);
    default: return false;
    }
}

HRESULT WriteVariant(WireWriter& out, const VARIANT& value)
{
    if (!IsMarshallableVariant(value)) return DISP_E_BADVARTYPE;
    out.U16(value.vt);
    switch (value.vt) {
    case VT_I2: out.I16(value.iVal); break;
    case VT_BOOL: out.I16(value.boolVal); break;
    case VT_I4: out.I32(value.lVal); break;
    case VT_UI4: out.U32(value.ulVal); break;
    case VT_I8: out.I64(value.llVal); break;
    case VT_BSTR: WriteBstr(out, value.bstrVal); break;
    case kByteArrayType: WriteByteSafeArray(out, value.parray); break;
    default: break;
    }
    return S_OK;
}

bool ReadVariant(WireReader& in, VARIANT& value)
{
    VariantInit(&value);
    const VARTYPE vt = in.U16();
    if (!in.Ok()) return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: value.iVal = in.I16(); break;
    case VT_BOOL: value.boolVal = in.I16(); break;
    case VT_I4: value.lVal = in.I32(); break;
    case VT_UI4: value.ulVal = in.U32(); break;
    case VT_I8: value.llVal = in.I64(); break;
    case VT_BSTR:
        if (!ReadBstr(in, value.bstrVal)) return false;
        break;
    case kByteArrayType:
        if (!ReadByteSafeArray(in, value.parray)) return false;
        break;
    default: return false;
    }
    if (!in.Ok()) {
        VariantClear(&value);
        return false;
    }
    value.vt = vt;
    return true;
}

}  // namespace platform::com::marshal
