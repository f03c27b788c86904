#pragma once

// An in-process HAL object for the plug-in's tests: registered as the class
// object of a class identifier, it answers the open request as scripted,
// hands out the information and supported-settings documents it is given
// and records every call.
#include <map>
#include <string>
#include <vector>

#include "hal/api/pyrhal.h"
#include "platform/com/com.h"

namespace j82test {

struct FakeHalJournal {
    HRESULT openResult = S_OK;
    std::u16string information = u"<PYRScanner><SerialNumber>ab12</SerialNumber></PYRScanner>";
    std::u16string supported = u"<Scanner/>";
    std::u16string current;  // the current settings (code 7)
    std::u16string orphan;   // handed out for any other code when not empty
    // The answer of a code (S_OK for any other), and of LockScanner.
    std::map<LONG, HRESULT> results;
    HRESULT lockResult = S_OK;

    int created = 0;
    int alive = 0;
    int locks = 0;
    int unlocks = 0;
    struct Call {
        LONG code;
        std::u16string xmlIn;
        VARTYPE inType;  // the input VARIANT's type and, for VT_UI4, value
        ULONG inValue;
    };
    std::vector<Call> controls;
    int Count(LONG code) const;
    // The input text of the last call of the code (empty when none).
    std::u16string LastInput(LONG code) const;
};

// {5A7C1E22-3F0B-4C5E-9D61-0E2A9B7C4D11}
inline constexpr CLSID CLSID_FakeHal = {0x5A7C1E22, 0x3F0B, 0x4C5E, {0x9D, 0x61, 0x0E, 0x2A, 0x9B, 0x7C, 0x4D, 0x11}};
inline constexpr const char16_t* kFakeHalText = u"{5A7C1E22-3F0B-4C5E-9D61-0E2A9B7C4D11}";

// Registers the class object for the life of the object.
class FakeHalRegistration {
public:
    explicit FakeHalRegistration(FakeHalJournal& journal);
    ~FakeHalRegistration();
    HRESULT Result() const { return m_result; }

    FakeHalRegistration(const FakeHalRegistration&) = delete;
    FakeHalRegistration& operator=(const FakeHalRegistration&) = delete;

private:
    IUnknown* m_factory = nullptr;
    DWORD m_cookie = 0;
    HRESULT m_result = E_FAIL;
};

// A HAL object of the journal, made directly (one reference for the caller).
IPYRHAL* MakeFakeHal(FakeHalJournal& journal);

// An IDispatch that is no HAL.
IDispatch* MakeOtherDispatch();

}  // namespace j82test
