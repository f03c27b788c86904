/*
 * Checks, writes and reads BSTRs and VARIANTs. Writing first walks the whole value in CanCross, so
 * that the write functions below it can run without checks of their own; reading checks lengths,
 * types and nesting as it goes and frees what it had built when something fails. By-reference
 * values are read into storage owned by a Referents, which must outlive the variants pointing into
 * it. DeliverVariant finally moves a returned value out of that storage to the caller.
 */
#include "platform/com/marshal/wire_values.h"

#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal/socket_io.h"
#include "platform/com/safearray_types.h"
#include "platform/com/variant_types.h"

namespace platform::com::marshal {

namespace {

constexpr USHORT kMaxArrayDimensions = 32;
// Variants inside arrays of variants, and behind VT_BYREF|VT_VARIANT.
constexpr int kMaxNesting = 8;
// The most bytes the arrays of one value may take: a frame's elements may
// take more room in memory than on the wire (a variant: 2 bytes on the
// wire, a VARIANT in memory).
constexpr size_t kMaxArrayBytes = kMaxFrameBytes;

constexpr VARTYPE kFlags = static_cast<VARTYPE>(~VT_TYPEMASK);

bool IsObjectType(VARTYPE type) { return type == VT_UNKNOWN || type == VT_DISPATCH; }

const IID& ObjectIid(VARTYPE type) { return type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown; }

// The bytes one value of type takes where a by-reference variant points.
size_t ReferentSize(VARTYPE type)
{
    // Tested first because an array of any element type, variants included, is held as one
    // pointer.
    if ((type & VT_ARRAY) != 0) return sizeof(SAFEARRAY*);
    if (type == VT_VARIANT) return sizeof(VARIANT);
    return ArrayElementSize(type);
}

// The bytes of a fixed-size value of type that travel as they are; 0 for
// the others (strings, objects, decimals, variants, empty, null).
size_t PlainSize(VARTYPE type)
{
    if (type == VT_BSTR || IsObjectType(type) || type == VT_DECIMAL || type == VT_VARIANT) return 0;
    return ArrayElementSize(type);
}

// The fewest wire bytes one array element of type takes.
size_t LeastWireSize(VARTYPE type)
{
    // A decimal is 1 + 1 + 4 + 8 = 14 bytes; a variant may be its type word alone, as VT_EMPTY is.
    if (type == VT_DECIMAL) return 14;
    if (type == VT_VARIANT) return 2;
    const size_t plain = PlainSize(type);
    return plain != 0 ? plain : 1;
}

// Multiplies the extents, so 3 by 4 gives 12 and an extent of 0 gives 0. False when the product
// overflows, and count is then not usable.
bool ArrayCount(const SAFEARRAY& array, size_t& count)
{
    count = 1;
    for (USHORT i = 0; i < array.cDims; ++i) {
        if (__builtin_mul_overflow(count, static_cast<size_t>(array.rgsabound[i].cElements), &count)) return false;
    }
    return true;
}

// A by-value view of the value at referent (shallow: nothing is copied).
VARIANT ViewOfReferent(VARTYPE type, const void* referent)
{
    // The view shares the strings, objects and arrays of the referent, so it must not be cleared
    // unless the referent is given up with it, as ClearReferent and Take do.
    VARIANT view;
    VariantInit(&view);
    if (type == VT_VARIANT) return *static_cast<const VARIANT*>(referent);
    if (type == VT_DECIMAL) {
        // A DECIMAL covers the whole variant including its type word, so vt can only be set after
        // the copy.
        std::memcpy(&view.decVal, referent, sizeof(DECIMAL));
        view.vt = VT_DECIMAL;
        return view;
    }
    std::memcpy(&view.llVal, referent, ReferentSize(type));
    view.vt = type;
    return view;
}

void PutIntoReferent(VARTYPE type, void* referent, const VARIANT& value)
{
    if (type == VT_VARIANT) {
        *static_cast<VARIANT*>(referent) = value;
    } else if (type == VT_DECIMAL) {
        // In a variant this reserved word is the type word; a bare DECIMAL must not carry
        // VT_DECIMAL there.
        DECIMAL decimal = value.decVal;
        decimal.wReserved = 0;
        std::memcpy(referent, &decimal, sizeof decimal);
    } else {
        std::memcpy(referent, &value.llVal, ReferentSize(type));
    }
}

// Frees what the value at referent holds and leaves it zeroed.
void ClearReferent(VARTYPE type, void* referent)
{
    // The view lets VariantClear free a string, object or array that has no variant of its own.
    // The memset then removes the pointer left behind, so a second clear finds nothing to free.
    VARIANT view = ViewOfReferent(type, referent);
    if (type == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(referent));
        return;
    }
    if (type != VT_DECIMAL) VariantClear(&view);
    std::memset(referent, 0, ReferentSize(type));
}

// ---- what can cross

bool CanCross(const VARIANT& value, const Referents* own, int depth, bool byrefAllowed);

bool ArrayCanCross(const SAFEARRAY* array, VARTYPE element, int depth)
{
    if (array == nullptr) return true;
    if (array->cDims == 0 || array->cDims > kMaxArrayDimensions) return false;
    // WriteElements copies count times the element size for plain types and casts the others by
    // type, so a differing stored size would make it read the wrong bytes.
    if (array->cbElements != ArrayElementSize(element)) return false;
    if ((array->fFeatures & kOwnedElementFeatures) != OwnedElementFeature(element)) return false;
    size_t count = 0;
    if (!ArrayCount(*array, count)) return false;
    // An empty array may come without data; one with elements may not.
    if (count > 0 && array->pvData == nullptr) return false;
    if (element != VT_VARIANT) return true;
    const auto* items = static_cast<const VARIANT*>(array->pvData);
    for (size_t i = 0; i < count; ++i) {
        // Only variants add to the depth, an array by itself does not. Elements are checked with
        // by-reference types forbidden, so no referents are needed.
        if (!CanCross(items[i], nullptr, depth + 1, false)) return false;
    }
    return true;
}

bool CanCross(const VARIANT& value, const Referents* own, int depth, bool byrefAllowed)
{
    if (depth > kMaxNesting || !IsKnownVariantType(value.vt)) return false;
    // For VT_BYREF|VT_ARRAY|VT_I4, type is VT_ARRAY|VT_I4 and base is VT_I4.
    const VARTYPE type = value.vt & static_cast<VARTYPE>(~VT_BYREF);
    const VARTYPE base = value.vt & VT_TYPEMASK;
    if ((value.vt & VT_BYREF) != 0) {
        if (!byrefAllowed || value.byref == nullptr) return false;
        // Must come before the pointer is followed below: with own given, an address that was not
        // made there for this very type is refused unread.
        if (own != nullptr && !own->Holds(value.byref, type)) return false;
        if (type == VT_VARIANT) return CanCross(*value.pvarVal, nullptr, depth + 1, false);
        if ((type & VT_ARRAY) != 0) return ArrayCanCross(*value.pparray, base, depth);
        return true;
    }
    if ((value.vt & VT_ARRAY) != 0) return ArrayCanCross(value.parray, base, depth);
    return true;
}

// ---- writing

void WriteValue(WireWriter& out, VARTYPE type, const VARIANT& value, Connection& connection);

// Plain elements go out as one block, ten VT_I4 as 40 bytes; the others are written one by one,
// and a variant element puts its own type word first.
void WriteElements(WireWriter& out, VARTYPE element, const SAFEARRAY& array, size_t count, Connection& connection)
{
    const size_t plain = PlainSize(element);
    if (plain != 0) {
        out.Bytes(array.pvData, count * plain);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const void* item = static_cast<const BYTE*>(array.pvData) + i * array.cbElements;
        if (element == VT_VARIANT) {
            const auto& inner = *static_cast<const VARIANT*>(item);
            out.U16(inner.vt);
            WriteValue(out, inner.vt, inner, connection);
        } else {
            WriteValue(out, element, ViewOfReferent(element, item), connection);
        }
    }
}

void WriteArray(WireWriter& out, VARTYPE element, const SAFEARRAY* array, Connection& connection)
{
    out.U8(array == nullptr ? 0 : 1);
    if (array == nullptr) return;
    out.U16(array->cDims);
    out.U16(array->fFeatures & FADF_FIXEDSIZE);
    // Stored last dimension first; sent first dimension first.
    for (USHORT d = array->cDims; d > 0; --d) {
        out.U32(array->rgsabound[d - 1].cElements);
        out.I32(array->rgsabound[d - 1].lLbound);
    }
    size_t count = 0;
    // The result can be ignored because ArrayCanCross has already computed this product without
    // overflow.
    ArrayCount(*array, count);
    WriteElements(out, element, *array, count, connection);
}

// The value of a variant of type (without VT_BYREF) held by value.
void WriteValue(WireWriter& out, VARTYPE type, const VARIANT& value, Connection& connection)
{
    if ((type & VT_ARRAY) != 0) {
        WriteArray(out, type & VT_TYPEMASK, value.parray, connection);
        return;
    }
    switch (type) {
    case VT_EMPTY:
    case VT_NULL: return;
    case VT_BSTR: WriteBstr(out, value.bstrVal); return;
    case VT_UNKNOWN:
    case VT_DISPATCH: connection.WriteObject(out, value.punkVal, ObjectIid(type)); return;
    // Field by field, so the reserved word that doubles as the type word is not sent. ReadValue
    // takes the fields in the same order.
    case VT_DECIMAL:
        out.U8(value.decVal.scale);
        out.U8(value.decVal.sign);
        out.U32(value.decVal.Hi32);
        out.U64(value.decVal.Lo64);
        return;
    default: out.Bytes(&value.llVal, PlainSize(type)); return;
    }
}

// ---- reading

struct ReadContext {
    WireReader& in;
    Connection& connection;
    // One allowance for a whole top-level value: nested arrays draw on the same amount, so many
    // small arrays cannot exceed it together.
    size_t arrayBytesLeft = kMaxArrayBytes;
};

bool ReadValue(ReadContext& context, VARTYPE type, VARIANT& value, int depth);

// Value is assigned only after the inner read succeeded, so on failure it stays empty and there is
// nothing for the caller to free.
bool ReadWholeVariant(ReadContext& context, VARIANT& value, int depth)
{
    VariantInit(&value);
    const VARTYPE vt = context.in.U16();
    if (!context.in.Ok() || (vt & VT_BYREF) != 0 || !IsKnownVariantType(vt)) return false;
    VARIANT read;
    if (!ReadValue(context, vt, read, depth)) return false;
    value = read;
    return true;
}

bool ReadElements(ReadContext& context, VARTYPE element, SAFEARRAY& array, size_t count, int depth)
{
    const size_t plain = PlainSize(element);
    if (plain != 0) {
        // The product cannot overflow: ReadArray has already multiplied count by this same size
        // with a check.
        const std::uint8_t* data = context.in.Bytes(count * plain);
        if (data == nullptr) return false;
        if (count > 0) std::memcpy(array.pvData, data, count * plain);
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        void* item = static_cast<BYTE*>(array.pvData) + i * array.cbElements;
        VARIANT read;
        if (element == VT_VARIANT) {
            if (!ReadWholeVariant(context, read, depth + 1)) return false;
        } else if (!ReadValue(context, element, read, depth)) {
            return false;
        }
        // Ownership passes to the array element here. When a later element fails, ReadArray
        // destroys the array together with the elements already placed.
        PutIntoReferent(element, item, read);
    }
    return true;
}

bool ReadArray(ReadContext& context, VARTYPE element, SAFEARRAY*& array, int depth)
{
    WireReader& in = context.in;
    array = nullptr;
    // Flag returns false for a null array and for a bad byte alike; Ok makes the first a success
    // and the second a failure.
    if (!in.Flag()) return in.Ok();
    const USHORT dims = in.U16();
    const USHORT features = in.U16();
    if (!in.Ok() || dims == 0 || dims > kMaxArrayDimensions || (features & ~FADF_FIXEDSIZE) != 0) return false;
    std::vector<SAFEARRAYBOUND> bounds(dims);
    size_t count = 1;
    for (SAFEARRAYBOUND& b : bounds) {
        // Collected first dimension first, the order SafeArrayCreate takes them in.
        b.cElements = in.U32();
        b.lLbound = in.I32();
        if (__builtin_mul_overflow(count, static_cast<size_t>(b.cElements), &count)) return false;
    }
    // The elements must be in the frame, and their memory within bounds,
    // before anything is allocated.
    size_t least = 0;
    size_t bytes = 0;
    // Ten decimals, for example, need at least 140 bytes left in the frame and 160 of the memory
    // allowance. A count of 0 passes both tests.
    if (!in.Ok() || __builtin_mul_overflow(count, LeastWireSize(element), &least) || least > in.Remaining() ||
        __builtin_mul_overflow(count, static_cast<size_t>(ArrayElementSize(element)), &bytes) ||
        bytes > context.arrayBytesLeft) {
        return false;
    }
    // Charged before the elements are read, so arrays nested in them see only what is left.
    context.arrayBytesLeft -= bytes;
    array = SafeArrayCreate(element, dims, bounds.data());
    if (array == nullptr) return false;
    array->fFeatures |= features;
    if (!ReadElements(context, element, *array, count, depth)) {
        // Takes off the flag added above, so that the array is destroyed with the features
        // SafeArrayCreate gave it.
        array->fFeatures &= static_cast<USHORT>(~FADF_FIXEDSIZE);
        SafeArrayDestroy(array);
        array = nullptr;
        return false;
    }
    return true;
}

// A value of type (without VT_BYREF) into value, which owns it.
bool ReadValue(ReadContext& context, VARTYPE type, VARIANT& value, int depth)
{
    VariantInit(&value);
    if (depth > kMaxNesting) return false;
    WireReader& in = context.in;
    bool ok = true;
    if ((type & VT_ARRAY) != 0) {
        ok = ReadArray(context, type & VT_TYPEMASK, value.parray, depth);
    } else {
        switch (type) {
        case VT_EMPTY:
        case VT_NULL: break;
        case VT_BSTR: ok = ReadBstr(in, value.bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            void* object = nullptr;
            ok = context.connection.ReadObject(in, ObjectIid(type), &object);
            value.punkVal = static_cast<IUnknown*>(object);
            break;
        }
        case VT_DECIMAL: {
            DECIMAL decimal{};
            decimal.scale = in.U8();
            decimal.sign = in.U8();
            decimal.Hi32 = in.U32();
            decimal.Lo64 = in.U64();
            value.decVal = decimal;
            break;
        }
        default: {
            // A short frame yields null here and leaves ok true; the reader's own state, tested at
            // the end, reports it. The decimal case relies on the same test.
            const std::uint8_t* data = in.Bytes(PlainSize(type));
            if (data != nullptr) std::memcpy(&value.llVal, data, PlainSize(type));
            break;
        }
        }
    }
    // The type word last: a decimal's reserved word lies on it.
    value.vt = type;
    // The type is already set on failure too, so VariantClear knows what to free. That works
    // because the string and array readers leave null behind when they fail, and an object pointer
    // starts as null.
    if (!ok || !in.Ok()) {
        VariantClear(&value);
        return false;
    }
    return true;
}

}  // namespace

// Values that were taken left zeroed storage, so clearing them again frees nothing.
Referents::~Referents()
{
    for (auto& r : m_referents) ClearReferent(r->type, ReferentOf(*r));
}

void* Referents::ReferentOf(Referent& r)
{
    if (r.type == VT_VARIANT) return &r.value;
    if (r.type == VT_DECIMAL) return &r.value.decVal;
    return &r.value.llVal;
}

// Each entry is allocated by itself, so the address returned stays valid while the vector grows.
// make_unique zeroes the entry before VariantInit sets its type.
void* Referents::Make(VARTYPE type)
{
    auto made = std::make_unique<Referent>();
    made->type = type;
    VariantInit(&made->value);
    void* referent = ReferentOf(*made);
    m_referents.push_back(std::move(made));
    return referent;
}

// Address and type must both match: storage made for VT_I4 does not count as held when the variant
// now says VT_BSTR.
bool Referents::Holds(const void* referent, VARTYPE type) const
{
    for (const auto& r : m_referents) {
        if (r->type == type && ReferentOf(*r) == referent) return true;
    }
    return false;
}

// Moves the value out: the storage is zeroed without freeing, and the caller now owns what it
// held. The entry itself stays, so Holds still accepts the address. An unknown address gives
// VT_EMPTY.
VARIANT Referents::Take(void* referent)
{
    for (auto& r : m_referents) {
        if (ReferentOf(*r) != referent) continue;
        VARIANT value = ViewOfReferent(r->type, referent);
        std::memset(referent, 0, ReferentSize(r->type));
        if (r->type == VT_VARIANT) VariantInit(&r->value);
        return value;
    }
    VARIANT none;
    VariantInit(&none);
    return none;
}

// The length counts bytes, so embedded nulls and odd lengths survive. "ab" takes 9 bytes: the flag
// 1, the length 4 in four bytes, then 61 00 62 00.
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
    // Checked before allocating, so a large length in a short frame costs no memory. This returns
    // false with the reader still Ok, so callers must look at the result and not at Ok alone.
    if (!in.Ok() || bytes > in.Remaining()) return false;
    const std::uint8_t* data = in.Bytes(bytes);
    if (!in.Ok()) return false;
    text = SysAllocStringByteLen(reinterpret_cast<const char*>(data), bytes);
    return text != nullptr;
}

bool IsMarshallableVariant(const VARIANT& value, const Referents* own) { return CanCross(value, own, 0, true); }

HRESULT WriteVariant(WireWriter& out, const VARIANT& value, Connection& connection, const Referents* own)
{
    // Comes before the first write, so a refused variant leaves out unchanged, and the write
    // functions may follow its pointers.
    if (!IsMarshallableVariant(value, own)) return DISP_E_BADVARTYPE;
    out.U16(value.vt);
    if ((value.vt & VT_BYREF) == 0) {
        WriteValue(out, value.vt, value, connection);
        return S_OK;
    }
    const VARTYPE type = value.vt & static_cast<VARTYPE>(~VT_BYREF);
    out.U8(1);
    if (type == VT_VARIANT) {
        // The inner type word is sent as well: a VT_BYREF|VT_VARIANT holding a VT_I4 takes 2 + 1 +
        // 2 + 4 = 9 bytes.
        out.U16(value.pvarVal->vt);
        WriteValue(out, value.pvarVal->vt, *value.pvarVal, connection);
    } else {
        WriteValue(out, type, ViewOfReferent(type, value.byref), connection);
    }
    return S_OK;
}

bool ReadVariant(WireReader& in, VARIANT& value, Connection& connection, Referents& referents)
{
    VariantInit(&value);
    const VARTYPE vt = in.U16();
    if (!in.Ok() || !IsKnownVariantType(vt)) return false;
    ReadContext context{in, connection};
    if ((vt & VT_BYREF) == 0) return ReadValue(context, vt, value, 0);
    const VARTYPE type = vt & static_cast<VARTYPE>(~VT_BYREF);
    if (in.U8() != 1 || !in.Ok()) return false;
    // Read into a local first; a referent is made only once the value is whole, so a failure
    // leaves value empty and referents as they were.
    VARIANT read;
    if (type == VT_VARIANT) {
        // Starts at depth 1, the level CanCross gives the inner variant when sending.
        if (!ReadWholeVariant(context, read, 1)) return false;
    } else if (!ReadValue(context, type, read, 0)) {
        return false;
    }
    void* referent = referents.Make(type);
    PutIntoReferent(type, referent, read);
    value.vt = vt;
    value.byref = referent;
    return true;
}

void DeliverVariant(VARIANT& callers, VARIANT& returned, Referents& referents)
{
    if ((returned.vt & VT_BYREF) == 0) {
        VariantClear(&callers);
        callers = returned;
        // The contents now belong to the caller's variant; emptying this one without clearing
        // keeps them from being freed twice.
        VariantInit(&returned);
        return;
    }
    const VARTYPE type = returned.vt & static_cast<VARTYPE>(~VT_BYREF);
    // Taken out of the storage so that the end of referents does not free what the caller
    // receives.
    VARIANT value = referents.Take(returned.byref);
    VariantInit(&returned);
    if (callers.vt == (type | VT_BYREF) && callers.byref != nullptr) {
        // With VT_BYREF|VT_BSTR on both sides, the caller's old string is freed and the new
        // pointer stored in its place, while the caller's variant itself stays unchanged.
        ClearReferent(type, callers.byref);
        PutIntoReferent(type, callers.byref, value);
        return;
    }
    // The types differ, so the caller's variant stops being what it was and holds the value
    // directly. Clearing a by-reference variant does not free what it points to.
    VariantClear(&callers);
    callers = value;
}

}  // namespace platform::com::marshal
