#pragma once

// IDispatch's four slots across processes, for every proxy of a
// dispatch-based interface (the stand-in's and those registered from
// outside it): the callee's own IDispatch answers.
//
//   GetTypeInfoCount  out: u32 count
//   GetTypeInfo       in: u32 index, u32 locale; out on success: the
//                     library's GUID, u16 major, u16 minor, the type's GUID
//                     (the caller loads the same registered or supplied
//                     library itself)
//   GetIDsOfNames     in: GUID interface, u32 locale, u32 count (1..64),
//                     the names (BSTR); out: i32 per name
//   Invoke            in: i32 member, GUID interface, u32 locale, u16
//                     flags, u32 count (0..64), the arguments (VARIANT, last
//                     first), u32 named count (0..count), i32 per named
//                     argument, u8 result wanted, u8 exception wanted, u8
//                     argument error wanted;
//                     out: each by-reference argument's VARIANT, the result
//                     VARIANT when wanted, the exception when wanted (u16
//                     code, BSTR source, BSTR description, BSTR help file,
//                     u32 help context, i32 scode), u32 argument error when
//                     wanted
#include "platform/com/marshal/proxy_base.h"
#include "platform/com/type_info.h"

namespace platform::com::marshal {

enum DispatchMethod : std::uint16_t {
    kGetTypeInfoCount = 3,
    kGetTypeInfo = 4,
    kGetIDsOfNames = 5,
    kInvoke = 6,
};
constexpr std::uint32_t kMaxDispatchNames = 64;
constexpr std::uint32_t kMaxDispatchArguments = 64;

J82_PLATFORM_API HRESULT ForwardGetTypeInfoCount(ProxyCall call, UINT* count);
J82_PLATFORM_API HRESULT ForwardGetTypeInfo(ProxyCall call, UINT index, LCID locale, ITypeInfo** info);
J82_PLATFORM_API HRESULT ForwardGetIDsOfNames(ProxyCall call, REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                              DISPID* ids);
J82_PLATFORM_API HRESULT ForwardInvoke(ProxyCall call, DISPID member, REFIID iid, LCID locale, WORD flags,
                                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError);

// The stub of the four slots; false for another method or malformed
// arguments.
J82_PLATFORM_API bool StubDispatch(IDispatch* object, std::uint16_t method, WireReader& in, WireWriter& out,
                                   Connection& connection);

template <class Interface>
class DispatchForwarding : public ProxyBase<Interface> {
public:
    using ProxyBase<Interface>::ProxyBase;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        return ForwardGetTypeInfoCount(this->Begin(kGetTypeInfoCount), count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return ForwardGetTypeInfo(this->Begin(kGetTypeInfo), index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        return ForwardGetIDsOfNames(this->Begin(kGetIDsOfNames), iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        return ForwardInvoke(this->Begin(kInvoke), member, iid, locale, flags, params, result, exception,
                             argumentError);
    }
};

}  // namespace platform::com::marshal
