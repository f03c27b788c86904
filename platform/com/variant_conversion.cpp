// VariantChangeType for the value types the system passes.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/base/wide_format.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/com/variant_types.h"

namespace {

// A number as read from its source, before it is fitted into the target.
struct Number {
    // Says which of the three values below holds the number; ReadNumber and ParseNumber set the
    // others to 0. Two integer forms are needed because LONGLONG can't hold 18446744073709551615
    // and ULONGLONG can't hold -1.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    LONGLONG s = 0;
    ULONGLONG u = 0;
    double d = 0;
};

bool IsIntegerTarget(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: return true;
    default: return false;
    }
}

// Gives the inclusive limits of an integer type. A double has 53 bits of precision and would turn
// 9223372036854775807 into 9223372036854775808; a long double with at least 64 keeps the limits
// exact. The default case serves VT_UI8 but would also take a type that is no integer, so
// FitNumber checks IsIntegerTarget first.
void Range(VARTYPE vt, long double& low, long double& high)
{
    switch (vt) {
    case VT_I1:
        low = -128;
        high = 127;
        break;
    case VT_I2:
        low = -32768;
        high = 32767;
        break;
    case VT_I4:
    case VT_INT:
        low = -2147483648.0L;
        high = 2147483647.0L;
        break;
    case VT_I8:
        low = -9223372036854775808.0L;
        high = 9223372036854775807.0L;
        break;
    case VT_UI1:
        low = 0;
        high = 255;
        break;
    case VT_UI2:
        low = 0;
        high = 65535;
        break;
    case VT_UI4:
    case VT_UINT:
        low = 0;
        high = 4294967295.0L;
        break;
    default:
        low = 0;
        high = 18446744073709551615.0L;
        break;
    }
}

bool IsSignedTarget(VARTYPE vt) { return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_INT || vt == VT_I8; }

// The caller has checked the range; the casts would otherwise cut the value silently. VT_I8 takes
// the default case.
void StoreSigned(VARTYPE vt, LONGLONG v, VARIANT& out)
{
    out.vt = vt;
    switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(v); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v); break;
    case VT_I4: out.lVal = static_cast<LONG>(v); break;
    case VT_INT: out.intVal = static_cast<INT>(v); break;
    default: out.llVal = v; break;
    }
}

void StoreUnsigned(VARTYPE vt, ULONGLONG v, VARIANT& out)
{
    out.vt = vt;
    switch (vt) {
    case VT_UI1: out.bVal = static_cast<BYTE>(v); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(v); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(v); break;
    default: out.ullVal = v; break;
    }
}

// Tests the number against the target's limits before storing, so out is untouched on overflow.
HRESULT FitInteger(const Number& n, VARTYPE vt, VARIANT& out)
{
    long double low = 0;
    long double high = 0;
    Range(vt, low, high);
    if (n.kind == Number::Real) {
        // NaN compares false with both limits and would slip through the range test below, so it
        // is turned away here with the infinities.
        if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
        // Rounding comes before the range test: for VT_UI1, 255.4 becomes 255 and fits, while
        // 255.5 becomes 256 and overflows. Ties go to the even neighbour, so 2.5 gives 2 and 3.5
        // gives 4.
        const long double rounded = std::nearbyint(static_cast<long double>(n.d));  // half to even
        if (rounded < low || rounded > high) return DISP_E_OVERFLOW;
        if (IsSignedTarget(vt)) StoreSigned(vt, static_cast<LONGLONG>(rounded), out);
        else StoreUnsigned(vt, static_cast<ULONGLONG>(rounded), out);
        return S_OK;
    }
    if (n.kind == Number::Signed) {
        // Unsigned targets have a low limit of 0, so -1 overflows here and the cast to ULONGLONG
        // below sees no negative value.
        if (static_cast<long double>(n.s) < low || static_cast<long double>(n.s) > high) return DISP_E_OVERFLOW;
        if (IsSignedTarget(vt)) StoreSigned(vt, n.s, out);
        else StoreUnsigned(vt, static_cast<ULONGLONG>(n.s), out);
        return S_OK;
    }
    // No low test is needed: the value is at least 0 and no low limit is above that.
    if (static_cast<long double>(n.u) > high) return DISP_E_OVERFLOW;
    if (IsSignedTarget(vt)) StoreSigned(vt, static_cast<LONGLONG>(n.u), out);
    else StoreUnsigned(vt, n.u, out);
    return S_OK;
}

double AsReal(const Number& n)
{
    if (n.kind == Number::Real) return n.d;
    if (n.kind == Number::Signed) return static_cast<double>(n.s);
    return static_cast<double>(n.u);
}

bool IsZero(const Number& n)
{
    if (n.kind == Number::Real) return n.d == 0;
    if (n.kind == Number::Signed) return n.s == 0;
    return n.u == 0;
}

HRESULT FitNumber(const Number& n, VARTYPE vt, VARIANT& out)
{
    if (IsIntegerTarget(vt)) return FitInteger(n, vt, out);
    if (vt == VT_R8) {
        out.vt = VT_R8;
        out.dblVal = AsReal(n);
        return S_OK;
    }
    if (vt == VT_R4) {
        const double d = AsReal(n);
        // Infinities and NaN pass on to the float. A finite value such as 1e39, above the largest
        // float of about 3.4e38, is an overflow instead of becoming an infinity.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return S_OK;
    }
    if (vt == VT_BOOL) {
        out.vt = VT_BOOL;
        out.boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// The number a source of a number type holds; false for other types.
bool ReadNumber(const VARIANT& v, Number& n)
{
    switch (v.vt) {
    // An empty variant counts as 0, so it converts to every number type and to false.
    case VT_EMPTY: n = {Number::Signed, 0, 0, 0}; return true;
    case VT_I1: n = {Number::Signed, v.cVal, 0, 0}; return true;
    case VT_I2: n = {Number::Signed, v.iVal, 0, 0}; return true;
    case VT_I4: n = {Number::Signed, v.lVal, 0, 0}; return true;
    case VT_INT: n = {Number::Signed, v.intVal, 0, 0}; return true;
    case VT_I8: n = {Number::Signed, v.llVal, 0, 0}; return true;
    // Any non-zero boolVal is read as -1, so a source holding 1 still gives -1 as VT_I4.
    case VT_BOOL: n = {Number::Signed, v.boolVal != 0 ? -1 : 0, 0, 0}; return true;
    case VT_UI1: n = {Number::Unsigned, 0, v.bVal, 0}; return true;
    case VT_UI2: n = {Number::Unsigned, 0, v.uiVal, 0}; return true;
    case VT_UI4: n = {Number::Unsigned, 0, v.ulVal, 0}; return true;
    case VT_UINT: n = {Number::Unsigned, 0, v.uintVal, 0}; return true;
    case VT_UI8: n = {Number::Unsigned, 0, v.ullVal, 0}; return true;
    case VT_R4: n = {Number::Real, 0, 0, v.fltVal}; return true;
    case VT_R8: n = {Number::Real, 0, 0, v.dblVal}; return true;
    default: return false;
    }
}

// Strips blanks and tabs at both ends; a null string gives empty text. The length comes from the
// BSTR, so an embedded null stays in the text and keeps it from parsing as a number.
std::string Trimmed(BSTR text)
{
    std::string narrow = text == nullptr ? std::string()
                                         : platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
    const size_t first = narrow.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = narrow.find_last_not_of(" \t");
    return narrow.substr(first, last - first + 1);
}

// Text as a number: an exact integer when it is one, else a real. No
// thousands separators, no currency, the "C" locale's decimal point.
bool ParseNumber(const std::string& text, Number& n)
{
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts no leading plus, so it is stepped over; a minus is read by from_chars
    // itself.
    const char* digits = begin + (*begin == '+' ? 1 : 0);
    if (*begin != '-') {
        ULONGLONG u = 0;
        auto r = std::from_chars(digits, end, u);
        // The whole text must be used up: "12.5" stops at the point and goes on to the real parse
        // below, as does 18446744073709551616, which is one too large for 64 bits. Trying integers
        // first keeps 9007199254740993 exact, where a double would give 9007199254740992.
        if (r.ec == std::errc() && r.ptr == end) {
            n = {Number::Unsigned, 0, u, 0};
            return true;
        }
    } else {
        LONGLONG s = 0;
        auto r = std::from_chars(begin, end, s);
        if (r.ec == std::errc() && r.ptr == end) {
            n = {Number::Signed, s, 0, 0};
            return true;
        }
    }
    double d = 0;
    auto r = std::from_chars(digits, end, d);
    if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return false;
    if (r.ec == std::errc::result_out_of_range) d = std::numeric_limits<double>::infinity();
    n = {Number::Real, 0, 0, d};
    return true;
}

HRESULT FromText(BSTR text, VARTYPE vt, VARIANT& out)
{
    const std::string t = Trimmed(text);
    // The two words are tried first, in any letter case. Other text goes by its number, so "2" is
    // true and "0" is false.
    if (vt == VT_BOOL) {
        const std::u16string wide = platform::Utf8ToUtf16(t);
        if (platform::EqualNoCase(wide, u"True") || platform::EqualNoCase(wide, u"False")) {
            out.vt = VT_BOOL;
            out.boolVal = platform::EqualNoCase(wide, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    // Empty or blank text is a mismatch, unlike VT_EMPTY, which reads as 0. As a full example, "
    // 2.5 " to VT_I4 is trimmed, parsed as the real 2.5, rounded to 2 and stored in lVal.
    if (!ParseNumber(t, n)) return DISP_E_TYPEMISMATCH;
    return FitNumber(n, vt, out);
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT& out)
{
    std::u16string text;
    if (v.vt == VT_EMPTY) {
        text.clear();
    } else if (v.vt == VT_BOOL) {
        if ((flags & VARIANT_ALPHABOOL) != 0) text = v.boolVal != 0 ? u"True" : u"False";
        else text = v.boolVal != 0 ? u"-1" : u"0";
    } else {
        Number n;
        if (!ReadNumber(v, n)) return DISP_E_TYPEMISMATCH;
        if (n.kind == Number::Signed) {
            text = platform::FormatWide(platform::FormatLocale::C, u"%lld", static_cast<long long>(n.s));
        } else if (n.kind == Number::Unsigned) {
            text = platform::FormatWide(platform::FormatLocale::C, u"%llu", static_cast<unsigned long long>(n.u));
        } else {
            // The digits follow the source's precision: the float nearest 0.1 prints as 0.1 with 7
            // digits, but would show as 0.100000001490116 with 15.
            text = platform::FormatWide(platform::FormatLocale::C, v.vt == VT_R4 ? u"%.7G" : u"%.15G", n.d);
        }
    }
    // The type is set even if the allocation fails; the caller then clears a VT_BSTR holding null,
    // which frees nothing.
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return out.bstrVal == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT& out)
{
    if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    // Null until QueryInterface succeeds, so the caller can clear out after a failure without
    // releasing anything. A null source interface converts to a null one of the new type.
    out.punkVal = nullptr;
    if (v.punkVal == nullptr) return S_OK;
    void* found = nullptr;
    const HRESULT hr = v.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &found);
    if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    // QueryInterface has already added the reference that out now owns.
    out.punkVal = static_cast<IUnknown*>(found);
    return S_OK;
}

// A view of a by-reference source as a by-value one; it owns nothing.
bool Dereference(const VARIANT& source, VARIANT& view)
{
    // Pointers in the view are borrowed from the source, so it must not be passed to VariantClear,
    // and it is good only while the source keeps them alive.
    VariantInit(&view);
    if ((source.vt & VT_BYREF) == 0) {
        view = source;
        return true;
    }
    // For example, 0x4003 (VT_BYREF with VT_I4) gives 0x0003.
    const VARTYPE base = source.vt & static_cast<VARTYPE>(~VT_BYREF);
    if (source.byref == nullptr) return false;
    if (base == VT_VARIANT) {
        const VARIANT* inner = source.pvarVal;
        // Only one level is followed: a reference to a variant that is itself a reference is
        // refused, and the caller reports a mismatch.
        if ((inner->vt & VT_BYREF) != 0) return false;
        view = *inner;
        return true;
    }
    view.vt = base;
    // Tested ahead of the switch because base still carries the VT_ARRAY bit: 0x2003 would match
    // none of the cases.
    if ((base & VT_ARRAY) != 0) {
        view.parray = *source.pparray;
        return true;
    }
    switch (base) {
    case VT_I1: view.cVal = *source.pcVal; break;
    case VT_UI1: view.bVal = *source.pbVal; break;
    case VT_I2: view.iVal = *source.piVal; break;
    case VT_UI2: view.uiVal = *source.puiVal; break;
    case VT_BOOL: view.boolVal = *source.pboolVal; break;
    case VT_I4: view.lVal = *source.plVal; break;
    case VT_UI4: view.ulVal = *source.pulVal; break;
    case VT_INT: view.intVal = *source.pintVal; break;
    case VT_UINT: view.uintVal = *source.puintVal; break;
    case VT_ERROR: view.scode = *source.pscode; break;
    case VT_R4: view.fltVal = *source.pfltVal; break;
    case VT_R8: view.dblVal = *source.pdblVal; break;
    case VT_I8: view.llVal = *source.pllVal; break;
    case VT_UI8: view.ullVal = *source.pullVal; break;
    case VT_BSTR: view.bstrVal = *source.pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: view.punkVal = *source.ppunkVal; break;
    default: return false;
    }
    return true;
}

// The order of the tests decides the outcome, and out must come in initialised, since VariantCopy
// clears it before writing.
HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT& out)
{
    // Equal types come first, so VT_NULL, arrays and the types that have no other conversion can
    // still be copied to their own type.
    if (v.vt == vt) return VariantCopy(&out, &v);
    // Nothing to write: the caller's VariantInit has already made out VT_EMPTY.
    if (vt == VT_EMPTY) return S_OK;
    if (v.vt == VT_NULL || vt == VT_NULL || (v.vt & VT_ARRAY) != 0 || (vt & VT_ARRAY) != 0) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) return ToText(v, flags, out);
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(v, vt, out);
    if (v.vt == VT_BSTR) return FromText(v.bstrVal, vt, out);
    Number n;
    if (!ReadNumber(v, n)) return DISP_E_TYPEMISMATCH;
    return FitNumber(n, vt, out);
}

}  // namespace

HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    if (!platform::com::IsKnownVariantType(source->vt)) return DISP_E_BADVARTYPE;
    if ((type & VT_BYREF) != 0 || !platform::com::IsKnownVariantType(type)) return DISP_E_BADVARTYPE;
    const VARTYPE base = type & VT_TYPEMASK;
    // These types convert only to themselves, and the test uses the source's full type word, so a
    // VT_BYREF source is refused as well. Arrays of them are left for Convert to judge.
    if ((type & VT_ARRAY) == 0 && (base == VT_CY || base == VT_DATE || base == VT_ERROR || base == VT_DECIMAL)) {
        if (source->vt != type) return DISP_E_TYPEMISMATCH;
    }
    VARIANT view;
    if (!Dereference(*source, view)) return DISP_E_TYPEMISMATCH;
    // The result is built apart from destination because the two arguments may be the same
    // variant, and the view may still point into what clearing it would free.
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Convert(view, flags, type, result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // Clearing reads the old type word, so destination must be an initialised variant even when
    // its value doesn't matter. The assignment then hands over what result owns, which is why
    // result isn't cleared on success.
    VariantClear(destination);
    *destination = result;
    return S_OK;
}

// The locale is ignored; text is read and written in the "C" locale's form whatever the caller
// passes.
HRESULT VariantChangeTypeEx(VARIANTARG* destination, const VARIANTARG* source, LCID, USHORT flags, VARTYPE type)
{
    return VariantChangeType(destination, source, flags, type);
}
