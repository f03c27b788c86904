#pragma once

// The XML store over wide standard strings, used by the HAL service, the
// in-process HAL and the property-page plug-in.
#include <string>

#include "support/xml/msxml6_store_base.h"
#include "support/xml/msxml6_store_tmpl.h"

class MSXML6StoreSTL : public MSXML6StoreTmpl<std::u16string, WCHAR>, public MSXML6StoreBase {
    J82_LOG_CLIENT_OVERRIDES(u"MSXML6StoreSTL")

public:
    MSXML6StoreSTL();
    ~MSXML6StoreSTL() override;

    // A new array of 32 characters when *buffer is null (freed by FreeText).
    void IntToText(WCHAR** buffer, int value) override;
    // out := the characters; empty for null.
    void BSTRToValue(std::u16string& out, BSTR text) override;
    void ValueToBSTR(const std::u16string& value, BSTR* out) override;
    void CharsToBSTR(const WCHAR* chars, BSTR* out) override;
    void FreeText(WCHAR** buffer) override;
    // The string's own characters; mustFree := false.
    const WCHAR* ValueChars(const std::u16string& value, bool& mustFree) override;
};
