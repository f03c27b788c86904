#pragma once

// A simulated J82 with a driver object opened (and, for most tests,
// locked) on it, and the maintenance state open to tests.
#include <memory>
#include <string>

#include "sim/engine/engine_state.h"
#include "tests/common/session/session_fixture.h"

namespace maintenancetest {

class MaintenanceDriver : public sessiontest::TestDriver {
public:
    using sessiontest::TestDriver::TestDriver;
    BYTE Progress() const { return m_byCalibrationProgress; }
    bool HasCalibrationThread() const { return m_hCalibrationThread != nullptr; }
    void SetUnit2Reserved(bool reserved) { m_bUnit2Reserved = reserved; }
    bool Unit2Reserved() const { return m_bUnit2Reserved; }
};

// The answer of a GetCalibrationStatus: result, state and document.
struct CalibrationStatus {
    DWORD result = 0;
    DWORD state = 0xFFFFFFFF;
    std::u16string document;
};

class MaintenanceTest : public sessiontest::SessionTest {
protected:
    explicit MaintenanceTest(sim::ModelProfile profile = sim::J82Profile())
        : sessiontest::SessionTest(sim::DefaultCommandTable(), std::move(profile))
    {
    }
    void TearDown() override
    {
        driver.reset();
        sessiontest::SessionTest::TearDown();
    }

    // Opens the driver object; locks it unless told not to.
    void Open(bool lock = true);
    CalibrationStatus Status();
    // Polls until the maintenance state is no longer 2 or 4.
    CalibrationStatus WaitForCalibrationEnd();
    sim::EngineState Engine() const { return device.Engine().State(); }

    std::unique_ptr<MaintenanceDriver> driver;
};

}  // namespace maintenancetest
