/*
 * Implements the string traits with COM allocation, so buffers and strings made here are released
 * with SysFreeString.
 */
#include "support/xml/msxml6_store_bstr.h"

#include "support/utilities/format_utils.h"

MSXML6StoreBSTR::MSXML6StoreBSTR() = default;
MSXML6StoreBSTR::~MSXML6StoreBSTR() = default;

void MSXML6StoreBSTR::IntToText(WCHAR** buffer, int value)
{
    if (buffer == nullptr) return;
    if (*buffer == nullptr) *buffer = SysAllocStringLen(nullptr, 32);
    // The limit is fixed, so a buffer supplied by the caller must also have room for 32
    // characters.
    if (*buffer != nullptr) FormatBuffer(*buffer, 32, u"%d", value);
}

void MSXML6StoreBSTR::BSTRToValue(BSTR& out, BSTR text)
{
    if (out == text) return;
    BSTR copy = nullptr;
    if (text != nullptr) {
        // Copying before freeing leaves out intact when the allocation fails. Passing the stored
        // length keeps embedded null characters.
        copy = SysAllocStringLen(text, SysStringLen(text));
        if (copy == nullptr) return;
    }
    SysFreeString(out);
    out = copy;
}

void MSXML6StoreBSTR::ValueToBSTR(const BSTR& value, BSTR* out)
{
    if (out == nullptr) return;
    *out = value != nullptr ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
}

void MSXML6StoreBSTR::CharsToBSTR(const WCHAR* chars, BSTR* out)
{
    if (out != nullptr) *out = SysAllocString(chars);
}

void MSXML6StoreBSTR::FreeText(WCHAR** buffer)
{
    if (buffer == nullptr) return;
    SysFreeString(*buffer);
    *buffer = nullptr;
}

const WCHAR* MSXML6StoreBSTR::ValueChars(const BSTR& value, bool& mustFree)
{
    // The pointer still belongs to value.
    mustFree = false;
    return value;
}
