/*
 * Answers requests for the scanner list, the schema namespaces and a single schema, and opens and
 * closes driver objects. The first three hand their XML to the client as a BSTR. An opened object
 * moves into the device list, which owns it from then on, and the client gets only the list's
 * handle. Closing goes through the same list, and the diagnostics sink stops once no open object
 * is left there.
 */
#include "driver/export_requests.h"

#include <cstring>

#include "driver/api/lld_result_codes.h"
#include "driver/common/xml_resources.h"
#include "driver/device/present_scanners.h"
#include "driver/device_list.h"
#include "driver/session_hooks.h"
#include "support/utilities/format_utils.h"

namespace {

constexpr const char16_t* kModelName = u"J82";

struct SchemaNamespace {
    const char16_t* path;
    unsigned resourceId;
};

// GetNamespaceList writes the entries in this order; GetSchema finds the resource id by exact
// comparison with prefix plus path.
constexpr SchemaNamespace kNamespaces[] = {
    {u"/xmlschemas/1.0/Scanner", 126},
    {u"/xmlschemas/1.0/PYRTypes", 121},
    {u"/xmlschemas/1.0/Transform", 123},
    {u"/xmlschemas/1.0/Document", 125},
};

// On success the client owns the BSTR; on failure the target is left untouched.
bool StoreString(BSTR* target, const std::u16string& text)
{
    if (target == nullptr) return false;
    BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (s == nullptr) return false;
    *target = s;
    return true;
}

}  // namespace

DWORD GetScanners(BSTR* pstrXMLOut)
{
    std::u16string doc = std::u16string(u"<DeviceList ScannerModel=\"") + kModelName + u"\">\r\n";
    int i = 0;
    for (const auto& path : ListPresentScanners()) {
        // CDATA lets a device path containing & stand unescaped. The ids count from 0.
        doc += FormatString(u"\t<DeviceID ID=\"%d\"><![CDATA[", i++) + path + u"]]></DeviceID>\r\n";
    }
    doc += u"</DeviceList>";
    StoreString(pstrXMLOut, doc);
    return LLD_ERR_OK;
}

DWORD GetNamespaceList(BSTR* pstrXMLOut)
{
    std::u16string doc = u"<NamespaceList>         <Namespace>";
    bool first = true;
    for (const auto& ns : kNamespaces) {
        if (!first) doc += u"</Namespace>         <Namespace>";
        first = false;
        doc += std::u16string(kSchemaSitePrefix) + ns.path;
    }
    doc += u"</Namespace>       </NamespaceList>";
    StoreString(pstrXMLOut, doc);
    return LLD_ERR_OK;
}

DWORD GetSchema(const WCHAR* strXMLIn, BSTR* pstrXMLOut)
{
    const std::u16string wanted = strXMLIn != nullptr ? strXMLIn : u"";
    for (const auto& ns : kNamespaces) {
        if (wanted == std::u16string(kSchemaSitePrefix) + ns.path) {
            if (pstrXMLOut == nullptr || !GetXMLfromResources(DriverModuleHandle(), pstrXMLOut, ns.resourceId)) {
                return LLD_ERR_INTERNAL;
            }
            return LLD_ERR_OK;
        }
    }
    return LLD_ERR_INVALID_PARAMETER;
}

// strXMLIn is the bare device path and must not be null; pvBufOut needs room for 8 bytes.
DWORD OpenLLDInstance(const WCHAR* strXMLIn, void* pvBufOut, size_t* pstSizeOut, CScannerLLD*& pLLD)
{
    pLLD = nullptr;
    const std::u16string devicePath = strXMLIn;
    if (!IsDeviceOnline(devicePath)) return LLD_ERR_NOT_CONNECTED;
    auto object = std::make_unique<CScannerLLD>(devicePath);
    const DWORD result = object->OpenScanner();
    // A failed open destroys the object here: nothing was listed and pLLD stays null.
    if (result != LLD_ERR_OK) return result;
    CScannerLLD* opened = object.get();
    void* handle = DeviceList().Add(std::move(object));
    const ULONG64 value = reinterpret_cast<ULONG_PTR>(handle);
    auto* out = static_cast<unsigned char*>(pvBufOut);
    // Lowest byte first: id 0x0102 is written as 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    *pstSizeOut = 8;
    // The open call holds the new object until its error document is written.
    CScannerLLD* taken = nullptr;
    DeviceList().Lock(handle, taken, true);
    pLLD = opened;
    return LLD_ERR_OK;
}

DWORD CloseLLDInstance(CScannerLLD*& pLLD)
{
    bool listNowEmpty = false;
    // Close gives up one hold on the object, so the caller must have taken it before; on success
    // pLLD comes back null.
    const DWORD result = DeviceList().Close(pLLD, listNowEmpty);
    if (result == LLD_ERR_OK && listNowEmpty) StopDriverDiagnosticsSink();
    return result;
}
