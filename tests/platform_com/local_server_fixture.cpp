/*
 * Registers the sample server, activates it, puts questions to it and waits for effects that
 * arrive late. SetUp writes the command line to the registry, which CreateHal relies on when it
 * activates the class. Questions travel through the HAL's Control method as a report code, and the
 * answer returns in a VARIANT. Failed registry calls and activations are reported as test
 * failures, but the calling test runs on, so it has to check the pointer it gets.
 */
#include "tests/platform_com/local_server_fixture.h"

#include <gtest/gtest.h>
#include <chrono>

#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

namespace {

std::u16string TextOf(REFGUID guid)
{
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return std::u16string(text);
}

// A null valueName sets the key's default value. A failed assertion leaves only this function, not
// the test that called it.
void SetClassesString(const std::u16string& keyName, LPCWSTR valueName, const std::u16string& value)
{
    HKEY key = nullptr;
    const std::u16string name = u"SOFTWARE\\Classes\\" + keyName;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing zero: three characters give (3 + 1) * 2 = 8.
    ASSERT_EQ(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

std::u16string SampleServerCommand(const std::string& mode, bool quoted)
{
    const std::u16string program = platform::Widen(ProgramFolder() + "/" + kSampleLocalServerProgram);
    // Joined by append: a literal + temporary string draws a false
    // -Wstringop-overflow from g++ 12 at -O2 and above.
    std::u16string line = quoted ? std::u16string(u"\"").append(program).append(u"\"") : program;
    // With mode "idle" the line is the quoted program path, a space and idle; an empty mode adds
    // no trailing space.
    if (!mode.empty()) line.append(u" ").append(platform::Widen(mode));
    return line;
}

void RegisterLocalServer(REFCLSID clsid, const std::u16string& commandLine)
{
    SetClassesString(u"CLSID\\" + TextOf(clsid) + u"\\LocalServer32", nullptr, commandLine);
}

void RegisterLocalService(REFCLSID clsid, REFGUID appId, const std::u16string& service)
{
    // COM follows two steps, from the class to its AppID and from there to the service name, so
    // both entries are needed.
    SetClassesString(u"CLSID\\" + TextOf(clsid), u"AppID", TextOf(appId));
    SetClassesString(u"AppID\\" + TextOf(appId), u"LocalService", service);
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with ms
    // at 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Wakes early for a message, but after at most 10 ms in any case, because done() can
        // become true without one.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

VARIANT AskSample(IPYRHAL* hal, LONG code, HRESULT* result)
{
    // Receives the output text, which is not passed on, and frees it on return.
    CComBSTR text;
    VARIANT in;
    VARIANT out;
    VariantInit(&in);
    VariantInit(&out);
    const HRESULT hr = hal->Control(code, nullptr, &text, &in, &out);
    // A caller that passes no result cannot see a failure except by the type of the answer. The
    // VARIANT returned is the caller's to clear.
    if (result != nullptr) *result = hr;
    return out;
}

LONG AskSampleNumber(IPYRHAL* hal, LONG code)
{
    HRESULT hr = E_FAIL;
    VARIANT answer = AskSample(hal, code, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(answer.vt == VT_I4 || answer.vt == VT_UI4) << answer.vt;
    // Read before the clear. An unsigned answer shares the same 32 bits, so one above 0x7FFFFFFF
    // comes out negative.
    const LONG value = answer.lVal;
    VariantClear(&answer);
    return value;
}

std::string EndpointFileOf(REFCLSID clsid)
{
    return platform::SystemRoot() + "/com/" + platform::Narrow(TextOf(clsid));
}

CComPtr<IPYRHAL> SampleServerTest::CreateHal()
{
    CComPtr<IPYRHAL> hal;
    // Must be an EXPECT, since a fatal assertion cannot be used in a function that returns a
    // value. After a failure the pointer is returned as it stands.
    EXPECT_EQ(CoCreateInstance(CLSID_SampleLocalHal, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                               reinterpret_cast<void**>(&hal.p)),
              S_OK);
    return hal;
}

}  // namespace j82test
