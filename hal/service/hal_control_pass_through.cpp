// PYRHAL_CC_PASS_THROUGH: the input text holds three hexadecimal numbers;
// when the first is 1 the HAL builds the output byte array the driver fills.
#include "driver/api/lld_control_codes.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/hal_variant_args.h"
#include "hal/service/pyr_hal_scanner_base.h"

namespace {

// The most bytes one engine reply brings: the largest chunk of image data
// the driver reads at a time (colour). An output array asked for beyond it
// could never be filled, and its size is the client's number.
constexpr DWORD kMostPassThroughOutput = 0x80000;

// One number as "%X" reads it: blanks, an optional "0x", hexadecimal digits.
bool ReadHexNumber(const WCHAR*& text, DWORD& value)
{
    while (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n') ++text;
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text += 2;
    int digits = 0;
    value = 0;
    for (;; ++text, ++digits) {
        const WCHAR c = *text;
        DWORD digit;
        if (c >= u'0' && c <= u'9') digit = static_cast<DWORD>(c - u'0');
        else if (c >= u'a' && c <= u'f') digit = static_cast<DWORD>(c - u'a' + 10);
        else if (c >= u'A' && c <= u'F') digit = static_cast<DWORD>(c - u'A' + 10);
        else break;
        value = (value << 4) | digit;
    }
    return digits > 0;
}

}  // namespace

HRESULT CPYRHALScannerBase::ControlPassThrough(BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut,
                                               BSTR* pstrError)
{
    BYTE* data = nullptr;
    size_t dataSize = 0;
    if (!ByteArrayOf(pvBufIn, &data, &dataSize)) return E_FAIL;
    DWORD numbers[3] = {};
    const WCHAR* text = strXMLIn;
    if (text == nullptr) return kHalDriverFailed;
    for (DWORD& number : numbers)
        if (!ReadHexNumber(text, number)) return kHalDriverFailed;
    if (m_pfnControl == nullptr) return E_FAIL;

    SAFEARRAY* output = nullptr;
    size_t outputSize = 0;
    if (numbers[0] == 1 && numbers[2] > kMostPassThroughOutput) {
        LOG_ERROR_MSG(u"PYRHAL_CC_PASS_THROUGH Failed: output of %u bytes asked for, at most %u can come", numbers[2],
                      kMostPassThroughOutput);
        return E_INVALIDARG;
    }
    if (numbers[0] == 1) {
        // The client's VARIANT may hold something of its own: it is freed
        // before the array takes its place.
        VariantClear(pvBufOut);
        SAFEARRAYBOUND bound{numbers[2], 0};
        output = SafeArrayCreate(VT_UI1, 1, &bound);
        if (output == nullptr) return E_OUTOFMEMORY;
        output->fFeatures |= FADF_FIXEDSIZE;
        pvBufOut->vt = kByteArrayType;
        pvBufOut->parray = output;
        outputSize = numbers[2];
    }
    size_t reported = outputSize;
    const HRESULT hr = ForwardCode(HalControlCodeName(PYRHAL_CC_PASS_THROUGH), PYRLLD_CC_PASS_THROUGH, strXMLIn,
                                   pstrXMLOut, data, dataSize, output != nullptr ? output->pvData : nullptr,
                                   output != nullptr ? &reported : nullptr, true, pstrError);
    // The array is never grown: the driver's size counts only up to what
    // was allocated.
    if (hr == S_OK && output != nullptr && reported < outputSize)
        output->rgsabound[0].cElements = static_cast<ULONG>(reported);
    return hr;
}
