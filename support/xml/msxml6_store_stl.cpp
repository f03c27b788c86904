/*
 * Implements the string traits over std::u16string, using array new for number buffers and COM
 * allocation for BSTR results.
 */
#include "support/xml/msxml6_store_stl.h"

#include <new>

#include "support/utilities/format_utils.h"

MSXML6StoreSTL::MSXML6StoreSTL() = default;
MSXML6StoreSTL::~MSXML6StoreSTL() = default;

void MSXML6StoreSTL::IntToText(WCHAR** buffer, int value)
{
    if (buffer == nullptr) return;
    if (*buffer == nullptr) *buffer = new (std::nothrow) WCHAR[32];
    // A buffer supplied by the caller must also have room for 32 characters.
    if (*buffer != nullptr) FormatBuffer(*buffer, 32, u"%d", value);
}

void MSXML6StoreSTL::BSTRToValue(std::u16string& out, BSTR text)
{
    try {
        if (text == nullptr) {
            out.clear();
        } else {
            // The stored length is used, so embedded null characters survive.
            out.assign(text, SysStringLen(text));
        }
    } catch (...) {
    }
}

void MSXML6StoreSTL::ValueToBSTR(const std::u16string& value, BSTR* out)
{
    if (out != nullptr) *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
}

void MSXML6StoreSTL::CharsToBSTR(const WCHAR* chars, BSTR* out)
{
    if (out != nullptr) *out = SysAllocString(chars);
}

void MSXML6StoreSTL::FreeText(WCHAR** buffer)
{
    if (buffer == nullptr) return;
    // Matches the array new in IntToText.
    delete[] * buffer;
    *buffer = nullptr;
}

const WCHAR* MSXML6StoreSTL::ValueChars(const std::u16string& value, bool& mustFree)
{
    mustFree = false;
    // The pointer is valid only until value is changed or destroyed.
    return value.c_str();
}
