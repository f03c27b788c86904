#pragma once

// COM values on the wire, for the stand-in's proxies and stubs and for
// those registered from outside it.
//
//   BSTR     u8 present (0: a null BSTR), then u32 byte length and the bytes
//            as stored (an empty BSTR is present with length 0).
//   VARIANT  u16 type, then its value. A VT_BYREF variant sends u8 1 and the
//            value it refers to (the callee gets its own copy to change, and
//            the caller's referent receives what comes back).
//   value    by type: VT_EMPTY, VT_NULL nothing; VT_I1, VT_UI1 1 byte;
//            VT_I2, VT_UI2, VT_BOOL 2; VT_I4, VT_UI4, VT_INT, VT_UINT,
//            VT_R4, VT_ERROR 4; VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE 8 (the
//            value's bytes, little-endian); VT_DECIMAL u8 scale, u8 sign,
//            u32 high 32 bits, u64 low 64 bits; VT_BSTR a BSTR;
//            VT_UNKNOWN, VT_DISPATCH an object reference (the object stays
//            with its process); VT_ARRAY|type an array.
//   array    u8 present (0: a null array), u16 dimensions (1..32), u16
//            features (only FADF_FIXEDSIZE travels), per dimension, the
//            first first: u32 element count, i32 lower bound; then each
//            element's value, a VT_VARIANT element as a whole VARIANT.
//
// By-reference variants travel only at the top: a variant inside an array
// or behind VT_BYREF|VT_VARIANT holds its value itself. Nesting is bounded.
// What cannot cross (an unknown type, an array whose elements do not match
// its type, a null or, on the callee's side, a foreign reference) is
// refused with DISP_E_BADVARTYPE before anything is written.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/marshal/connection.h"
#include "platform/com/marshal/wire.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace platform::com::marshal {

J82_PLATFORM_API void WriteBstr(WireWriter& out, BSTR text);
// A new BSTR (null when a null one was sent); false when malformed.
J82_PLATFORM_API bool ReadBstr(WireReader& in, BSTR& text);

// The values that by-reference variants read on one side refer to. It owns
// them and frees what they hold at its end, unless taken.
class J82_PLATFORM_API Referents {
public:
    Referents() = default;
    ~Referents();
    Referents(const Referents&) = delete;
    Referents& operator=(const Referents&) = delete;

    // Zeroed storage for a value of type (a variant's type without
    // VT_BYREF).
    void* Make(VARTYPE type);
    // The storage was made here for a value of type.
    bool Holds(const void* referent, VARTYPE type) const;
    // The value the storage holds, by value (a VT_BYREF|VT_VARIANT's the
    // inner variant); the storage is left empty.
    VARIANT Take(void* referent);

private:
    struct Referent {
        VARTYPE type;
        VARIANT value;
    };
    static void* ReferentOf(Referent& r);
    static const void* ReferentOf(const Referent& r) { return ReferentOf(const_cast<Referent&>(r)); }
    std::vector<std::unique_ptr<Referent>> m_referents;
};

// The variant can cross. own: on the callee's side, the referents its
// by-reference values must point to (the caller's own are trusted: null).
J82_PLATFORM_API bool IsMarshallableVariant(const VARIANT& value, const Referents* own = nullptr);
// DISP_E_BADVARTYPE (nothing written) for a variant that cannot cross.
J82_PLATFORM_API HRESULT WriteVariant(WireWriter& out, const VARIANT& value, Connection& connection,
                                      const Referents* own = nullptr);
// value is initialised first and owns what it holds; a by-reference value
// refers into referents. False when malformed (value is then empty).
J82_PLATFORM_API bool ReadVariant(WireReader& in, VARIANT& value, Connection& connection, Referents& referents);

// Gives the caller's in/out variant what came back (read with referents):
// into the caller's referent when both refer to the same type, else in
// place of the caller's variant, by value. What the caller had is cleared.
J82_PLATFORM_API void DeliverVariant(VARIANT& callers, VARIANT& returned, Referents& referents);

}  // namespace platform::com::marshal
