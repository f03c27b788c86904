/*
 * Gives the tests a heap object whose reference count and lifetime can be watched from outside,
 * and a scope that enters and leaves a COM apartment. The object hands out its two interfaces
 * through QueryInterface, and both share one count. A counter passed in by the test rises at
 * construction and falls at destruction, so it must outlive the object. The apartment is left in
 * the scope's destructor, so interface pointers declared after it are released first.
 */
#pragma once

// A COM object for the tests that counts its references and its life.
#include <atomic>

#include "platform/com/atl/atl.h"

inline constexpr IID IID_ITestThing = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
inline constexpr IID IID_ITestOther = {0x11111112, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class ITestThing : public IUnknown {
public:
    virtual LONG STDMETHODCALLTYPE Value() = 0;
};
J82_INTERFACE_ID(ITestThing, IID_ITestThing);

class ITestOther : public IDispatch {
public:
    virtual LONG STDMETHODCALLTYPE Other() = 0;
};
J82_INTERFACE_ID(ITestOther, IID_ITestOther);

// Lives on the heap; deleted at its last Release.
class CountedThing final : public ITestThing, public ITestOther {
public:
    explicit CountedThing(std::atomic<int>* alive = nullptr) : m_alive(alive)
    {
        if (m_alive != nullptr) ++*m_alive;
    }
    ~CountedThing()
    {
        if (m_alive != nullptr) --*m_alive;
    }

    // Both bases derive from IUnknown, so the cast must name one of them. IUnknown is answered
    // through the ITestThing side every time, because COM compares IUnknown pointers to decide
    // whether two interfaces belong to one object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITestThing)) {
            *object = static_cast<ITestThing*>(this);
        } else if (IsEqualIID(iid, IID_ITestOther) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<ITestOther*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_refs is gone once the object has deleted
        // itself.
        const LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    LONG STDMETHODCALLTYPE Value() override { return 7; }
    LONG STDMETHODCALLTYPE Other() override { return 8; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    LONG References() const { return m_refs.load(); }

private:
    // The creator starts out owning one reference and must release it.
    std::atomic<LONG> m_refs{1};
    std::atomic<int>* m_alive;
};

// Runs a test body in the multithreaded apartment.
class ComApartment {
public:
    explicit ComApartment(DWORD coInit = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, coInit)) {}
    ~ComApartment()
    {
        // S_FALSE, for a thread already initialised, also counts as success and needs its own
        // CoUninitialize.
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_hr;
};
