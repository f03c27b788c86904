// A program built on the ATL service module for the service-module tests.
//   j82-atl-service -Service    runs as the service J82AtlTestService (its
//                               name from string resource 100) until stopped
#include <string>

#include "platform/base/string_table.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/com_service_module.h"
#include "platform/windows.h"

inline constexpr CLSID CLSID_AtlServiceServed = {
    0x5A5A0301, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

namespace {

const platform::ModuleStringTable g_strings{{100, u"J82AtlTestService"}};

class CAtlServiceServed : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CAtlServiceServed, &CLSID_AtlServiceServed>,
                          public IUnknown {
public:
    BEGIN_COM_MAP(CAtlServiceServed)
        COM_INTERFACE_ENTRY(IUnknown)
    END_COM_MAP()
};

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_AtlServiceServed, CAtlServiceServed)

namespace {

class CAtlTestServiceModule : public CAtlServiceModuleT<CAtlTestServiceModule, 100> {
public:
    bool ParseCommandLine(LPCWSTR line, HRESULT* result)
    {
        *result = S_OK;
        m_bService = std::u16string(line).find(u"-Service") != std::u16string::npos;
        return true;
    }
};

CAtlTestServiceModule g_module;

}  // namespace

int main() { return g_module.WinMain(0); }
