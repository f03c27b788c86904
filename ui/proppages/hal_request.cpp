/*
 * Lets callers exchange std::u16string texts with the HAL's Control call, while the BSTRs and
 * VARIANTs that it takes are made and freed here.
 */
#include "ui/proppages/hal_request.h"

#include "platform/com/variant.h"

HRESULT HalRequest(IPYRHAL* hal, LONG code, const std::u16string* xmlIn, std::u16string* xmlOut)
{
    BSTR in = xmlIn != nullptr ? SysAllocStringLen(xmlIn->data(), static_cast<UINT>(xmlIn->size())) : nullptr;
    BSTR out = nullptr;
    VARIANT first;
    VARIANT second;
    VariantInit(&first);
    VariantInit(&second);
    const HRESULT hr = hal->Control(code, in, &out, &first, &second);
    // A null answer becomes an empty string, whatever hr says.
    if (xmlOut != nullptr) *xmlOut = out != nullptr ? std::u16string(out, SysStringLen(out)) : std::u16string();
    SysFreeString(out);
    SysFreeString(in);
    VariantClear(&first);
    VariantClear(&second);
    return hr;
}
