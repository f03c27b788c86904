/*
 * Holds a single BSTR and passes it between owners through SysAllocString, SysFreeString and their
 * relatives. Copying allocates a second string, while moving, Attach and Detach hand over the
 * pointer itself. Assigning text and appending build the new string before freeing the old one, so
 * the source text may lie inside the string being replaced. A null pointer counts as an empty
 * string for length, comparison and appending.
 */
#pragma once

// CComBSTR: owns one BSTR (null until given text).
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/bstr.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(LPCOLESTR text) : m_str(text != nullptr ? SysAllocString(text) : nullptr) {}
    CComBSTR(UINT length, LPCOLESTR text) : m_str(SysAllocStringLen(text, length)) {}
    explicit CComBSTR(std::u16string_view text) : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        // The overloaded operator& would empty the other string, so the address is taken with
        // std::addressof.
        if (this != std::addressof(other)) {
            BSTR copy = other.Copy();
            SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) {
            SysFreeString(m_str);
            m_str = other.m_str;
            other.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text)
    {
        BSTR copy = text != nullptr ? SysAllocString(text) : nullptr;
        SysFreeString(m_str);
        m_str = copy;
        return *this;
    }

    operator BSTR() const { return m_str; }
    // The address to receive a new string: what it held is freed first.
    BSTR* operator&()
    {
        Empty();
        return &m_str;
    }
    bool operator!() const { return m_str == nullptr; }
    bool operator==(LPCOLESTR text) const
    {
        // Null and empty compare equal, and the full counted length takes part: a held string of
        // a, a null character and b has length 3 and differs from the text a of length 1.
        const std::u16string_view mine(m_str != nullptr ? m_str : u"", Length());
        const std::u16string_view theirs(text != nullptr ? text : u"", platform::WideLength(text));
        return mine == theirs;
    }

    UINT Length() const { return SysStringLen(m_str); }
    UINT ByteLength() const { return SysStringByteLen(m_str); }
    std::u16string ToString() const { return std::u16string(m_str != nullptr ? m_str : u"", Length()); }

    // A new copy for the caller to free.
    BSTR Copy() const
    {
        if (m_str == nullptr) return nullptr;
        // Copies by bytes rather than up to a terminator, so embedded nulls and an odd trailing
        // byte survive.
        return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
    }
    HRESULT CopyTo(BSTR* target) const
    {
        if (target == nullptr) return E_POINTER;
        *target = Copy();
        // A null result is a failure only when there was something to copy; a null string yields
        // null with S_OK.
        return (*target == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
    }
    void Attach(BSTR text)
    {
        // Ownership comes in without a copy, so the caller must not free text afterwards.
        SysFreeString(m_str);
        m_str = text;
    }
    BSTR Detach()
    {
        BSTR held = m_str;
        m_str = nullptr;
        return held;
    }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    HRESULT Append(LPCOLESTR text, UINT length)
    {
        const UINT mine = Length();
        // Given a null source, SysAllocStringLen leaves the characters unset but still writes the
        // terminator, so the loops fill just the text: 2 held characters plus 3 new ones make 5.
        BSTR joined = SysAllocStringLen(nullptr, mine + length);
        if (joined == nullptr) return E_OUTOFMEMORY;
        for (UINT i = 0; i < mine; ++i) joined[i] = m_str[i];
        for (UINT i = 0; i < length; ++i) joined[mine + i] = text[i];
        SysFreeString(m_str);
        m_str = joined;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text)
    {
        return Append(text != nullptr ? text : u"", static_cast<UINT>(platform::WideLength(text)));
    }
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str != nullptr ? other.m_str : u"", other.Length()); }
    CComBSTR& operator+=(LPCOLESTR text)
    {
        Append(text);
        return *this;
    }
    CComBSTR& operator+=(const CComBSTR& other)
    {
        Append(other);
        return *this;
    }

    BSTR m_str = nullptr;
};
