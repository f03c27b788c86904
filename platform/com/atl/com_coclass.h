#pragma once

// CComCoClass: what makes a COM class creatable by its class identifier.
//
//     class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                    public CComCoClass<CThing, &CLSID_Thing>, public IThing {...};
//     OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)
//
// The class is aggregatable unless it says otherwise (DECLARE_*_AGGREGATABLE,
// com_aggregation.h); its class object is a CComClassFactory that makes it
// through that choice. OBJECT_ENTRY_AUTO lists the class in its module's
// object map, where the module finds it by class identifier to register or
// hand out its class object.
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/com/atl/com_aggregation.h"
#include "platform/com/atl/com_class_factory.h"
#include "platform/com/guid.h"
#include "platform/com/interface_id.h"

template <class T, const CLSID* pclsid = nullptr>
class CComCoClass {
public:
    DECLARE_AGGREGATABLE(T)
    using _ClassFactoryCreatorClass = CComClassFactory<T>;

    static const CLSID& GetObjectCLSID() { return *pclsid; }

    // A new object of the class, plain or for an outer object.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* outer, Q** object)
    {
        return T::_CreatorClass::CreateInstance(outer, InterfaceIdOf<Q>(), reinterpret_cast<void**>(object));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** object)
    {
        return CreateInstance<Q>(nullptr, object);
    }
};

// One class of the module's object map.
struct AtlObjectMapEntry {
    const CLSID* clsid;
    HRESULT (*createClassObject)(REFIID iid, void** object);
    DWORD registrationCookie;  // while registered with CoRegisterClassObject, else 0
};

namespace atl_detail {

// The module's object map: each module built from these headers has its own.
inline std::vector<AtlObjectMapEntry>& ObjectMap()
{
    static std::vector<AtlObjectMapEntry> map;
    return map;
}

struct ObjectMapRegistration {
    ObjectMapRegistration(const CLSID* clsid, HRESULT (*create)(REFIID, void**))
    {
        ObjectMap().push_back(AtlObjectMapEntry{clsid, create, 0});
    }
};

}  // namespace atl_detail

// The map's entry of a class identifier; null when the module has none.
inline AtlObjectMapEntry* AtlFindObjectEntry(REFCLSID clsid)
{
    for (AtlObjectMapEntry& e : atl_detail::ObjectMap()) {
        if (IsEqualGUID(*e.clsid, clsid)) return &e;
    }
    return nullptr;
}

// The class object of a class of the map, as DllGetClassObject hands it out.
inline HRESULT AtlGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    AtlObjectMapEntry* entry = AtlFindObjectEntry(clsid);
    return entry != nullptr ? entry->createClassObject(iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}

#define J82_ATL_JOIN2(a, b) a##b
#define J82_ATL_JOIN(a, b) J82_ATL_JOIN2(a, b)
#define OBJECT_ENTRY_AUTO(clsid, Class)                                                \
    namespace {                                                                        \
    const atl_detail::ObjectMapRegistration J82_ATL_JOIN(g_objectMapEntry_, __LINE__){ \
        &(clsid), [](REFIID iid_, void** object_) -> HRESULT {                         \
            return Class::_ClassFactoryCreatorClass::CreateClassObject(iid_, object_); \
        }};                                                                            \
    }
