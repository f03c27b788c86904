#pragma once

// What the XML store tests share: the two concrete stores behind one face,
// so the typed operations run as typed tests over both, and a recording log
// with the stores' feature levels set for the test.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"
#include "support/xml/xml_store.h"
#include "tests/common/recording_log.h"

namespace xmltest {

// The value type of a store and how a test reads it.
template <class Store>
struct StoreValue;

template <>
struct StoreValue<MSXML6StoreSTL> {
    using Type = std::u16string;
    static std::u16string Text(const Type& v) { return v; }
    static void Set(Type& v, const std::u16string& text) { v = text; }
    static void Release(Type&) {}
};

template <>
struct StoreValue<MSXML6StoreBSTR> {
    using Type = BSTR;
    static std::u16string Text(BSTR v) { return v != nullptr ? std::u16string(v, SysStringLen(v)) : u""; }
    static void Set(BSTR& v, const std::u16string& text)
    {
        SysFreeString(v);
        v = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    static void Release(BSTR& v)
    {
        SysFreeString(v);
        v = nullptr;
    }
};

// A caller's out string that frees itself.
template <class Store>
class Out {
public:
    using Traits = StoreValue<Store>;
    Out() = default;
    explicit Out(const std::u16string& initial) { Traits::Set(m_value, initial); }
    ~Out() { Traits::Release(m_value); }
    typename Traits::Type& operator*() { return m_value; }
    std::u16string Text() const { return Traits::Text(m_value); }

    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

private:
    typename Traits::Type m_value{};
};

// Reads through a store with the path or operation named, for assertions.
template <class Store>
std::u16string XmlOf(Store& store)
{
    Out<Store> out;
    return store.GetXML(*out) ? out.Text() : u"<GetXML failed>";
}

template <class Store>
std::u16string StringAt(Store& store, const WCHAR* path)
{
    Out<Store> out;
    return store.GetString(path, *out) ? out.Text() : u"<missing>";
}

template <class Store>
std::u16string CurrentName(Store& store)
{
    Out<Store> out;
    return store.GetCurrentNodeName(*out) ? out.Text() : u"<no current node>";
}

template <class Store>
std::u16string TextOf(Store& store)
{
    Out<Store> out;
    return store.GetText(*out) ? out.Text() : u"<no context>";
}

template <class Store>
std::u16string ContextXmlOf(Store& store)
{
    Out<Store> out;
    return store.GetContextXML(*out) ? out.Text() : u"<no context>";
}

inline std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// The feature names of the concrete stores.
template <class Store>
const char16_t* FeatureNameOf();
template <>
inline const char16_t* FeatureNameOf<MSXML6StoreSTL>()
{
    return u"MSXML6StoreSTL";
}
template <>
inline const char16_t* FeatureNameOf<MSXML6StoreBSTR>()
{
    return u"MSXML6StoreBSTR";
}

// A recording back end with the stores' feature levels set, put back to 0
// afterwards (the level map lives as long as the process).
class StoreLog {
public:
    explicit StoreLog(DWORD level = LOG_ERROR | LOG_WARNING | LOG_INFO)
    {
        for (const char16_t* name : kNames) j82test::RecordingLog::SetLevel(name, level);
    }
    ~StoreLog()
    {
        for (const char16_t* name : kNames) j82test::RecordingLog::SetLevel(name, 0);
    }
    j82test::RecordingLog& operator*() { return *m_log; }
    j82test::RecordingLog* operator->() { return &*m_log; }

private:
    static constexpr const char16_t* kNames[] = {u"MSXML6StoreSTL", u"MSXML6StoreBSTR"};
    j82test::InstalledRecordingLog m_log;
};

using StoreTypes = ::testing::Types<MSXML6StoreSTL, MSXML6StoreBSTR>;

}  // namespace xmltest
