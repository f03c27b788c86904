#pragma once

// The XML store over COM strings, used by the driver library's settings
// model.
//
// A COM string that receives a text must be null or a string the caller
// owns: the store frees it when it hands back a new one (and leaves it as it
// is when the operation fails). The caller frees the text it receives.
#include "support/xml/msxml6_store_base.h"
#include "support/xml/msxml6_store_tmpl.h"

class MSXML6StoreBSTR : public MSXML6StoreTmpl<BSTR, WCHAR>, public MSXML6StoreBase {
    J82_LOG_CLIENT_OVERRIDES(u"MSXML6StoreBSTR")

public:
    MSXML6StoreBSTR();
    ~MSXML6StoreBSTR() override;

    // A new COM string of 32 characters when *buffer is null (freed by
    // FreeText).
    void IntToText(WCHAR** buffer, int value) override;
    // out := a copy (null for null), the previous string freed; nothing is
    // done when both are the same string.
    void BSTRToValue(BSTR& out, BSTR text) override;
    void ValueToBSTR(const BSTR& value, BSTR* out) override;
    void CharsToBSTR(const WCHAR* chars, BSTR* out) override;
    void FreeText(WCHAR** buffer) override;
    // The COM string itself; mustFree := false.
    const WCHAR* ValueChars(const BSTR& value, bool& mustFree) override;
};
