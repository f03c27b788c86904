#pragma once

// Internal: COM values on the wire.
//
//   BSTR     u8 present (0: a null BSTR), then u32 byte length and the bytes
//            as stored (an empty BSTR is present with length 0).
//   VARIANT  u16 type, then by type: VT_EMPTY, VT_NULL nothing; VT_I2 and
//            VT_BOOL 2 bytes; VT_I4, VT_UI4 4; VT_I8 8; VT_BSTR a BSTR;
//            VT_ARRAY|VT_UI1 a byte array.
//   array    u8 present (0: a null array), u16 dimensions (1..32), per
//            dimension, the first first: u32 element count, i32 lower bound;
//            then the elements, one byte each.
//
// Every other variant type is refused with DISP_E_BADVARTYPE before anything
// is written.
#include "platform/com/marshal/wire.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace platform::com::marshal {

void WriteBstr(WireWriter& out, BSTR text);
// A new BSTR (null when a null one was sent); false when malformed.
bool ReadBstr(WireReader& in, BSTR& text);

// The variant's type and value can cross.
bool IsMarshallableVariant(const VARIANT& value);
// DISP_E_BADVARTYPE (nothing written) for a type that cannot cross.
HRESULT WriteVariant(WireWriter& out, const VARIANT& value);
// value is initialised first and owns what it holds; false when malformed
// (value is then empty).
bool ReadVariant(WireReader& in, VARIANT& value);

}  // namespace platform::com::marshal
