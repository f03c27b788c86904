#pragma once

// What the cross-process COM tests share: the sample local server
// registered in the test's system root, and small helpers around it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "tests/platform_com/counted_object.h"
#include "tests/platform_com/sample_local_server.h"

namespace j82test {

// The sample server's command line: quoted program path, then the mode.
std::u16string SampleServerCommand(const std::string& mode = "", bool quoted = true);
// HKCR\CLSID\{clsid}\LocalServer32 := commandLine.
void RegisterLocalServer(REFCLSID clsid, const std::u16string& commandLine);
// HKCR\CLSID\{clsid}\AppID := {appId}, HKCR\AppID\{appId}\LocalService := service.
void RegisterLocalService(REFCLSID clsid, REFGUID appId, const std::u16string& service);

// Serves the calling thread's queue until done() holds or ms (real) pass.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);

// One of the sample's report codes: its answer in pvBufOut.
VARIANT AskSample(IPYRHAL* hal, LONG code, HRESULT* result = nullptr);
LONG AskSampleNumber(IPYRHAL* hal, LONG code);

// The system root's endpoint file of a class.
std::string EndpointFileOf(REFCLSID clsid);

// Each test: its system root holds the sample's registration; the test
// thread is in the apartment the test names.
class SampleServerTest : public testing::Test {
protected:
    explicit SampleServerTest(DWORD coInit = COINIT_APARTMENTTHREADED) : m_apartment(coInit) {}
    void SetUp() override { RegisterLocalServer(CLSID_SampleLocalHal, SampleServerCommand()); }

    // A new HAL object of the sample server (started when none runs).
    CComPtr<IPYRHAL> CreateHal();

private:
    ComApartment m_apartment;
};

}  // namespace j82test
