#pragma once

// J82HQ registered with "Service" and started by the service manager beside
// a simulated J82 served in the test's process, as the installation leaves
// it: the driver in the driver folder, the program in the model's folder
// under the device key's number.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"
#include "sim/installed_device.h"

namespace j82test {

class RunningHalService : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Before the service starts: a change to the device key or the model
    // key the service is to read at its start.
    virtual void BeforeStart() {}
    // The service's state now.
    DWORD State();
    // Whether the device-online event exists and is set.
    bool OnlineEventSet();
    bool OnlineEventExists();
    // An event log entry of the service whose first string is text.
    bool Logged(const std::u16string& text);

    sim::InstalledDevice m_device;
    std::u16string m_deviceKeyNumber;
    std::u16string m_serviceName;
    std::u16string m_program;
    std::u16string m_friendlyName;
};

}  // namespace j82test
