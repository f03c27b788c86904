// The element a panel request names, looked up in the supported-settings
// document; the failures logged alike for every panel request.
#include "driver/api/lld_result_codes.h"
#include "driver/panel/supported_element.h"
#include "driver/pyr_engine_lld.h"

DWORD CPYREngineLLD::LoadPanelElement(const char16_t* operation, const WCHAR* path, MSXML6StoreSTL& store)
{
    switch (LoadSupportedElement(SupportedDocumentForPanel(), path, store)) {
    case SupportedElementLoad::NoDocument:
        LOG_ERROR_MSG(u"%s failed because GetSupported failed", operation);
        return LLD_ERR_INTERNAL;
    case SupportedElementLoad::NotParsable:
        LOG_ERROR_MSG(u"%s failed because ParseXML failed", operation);
        return LLD_ERR_INTERNAL;
    case SupportedElementLoad::NoContext:
        LOG_ERROR_MSG(u"%s failed because SetContext failed - %s", operation, PathForLog(path));
        return LLD_ERR_INVALID_VALUE;
    case SupportedElementLoad::Loaded: break;
    }
    return LLD_ERR_OK;
}
