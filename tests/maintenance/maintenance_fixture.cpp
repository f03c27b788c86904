/*
 * Creates the driver object on the simulated scanner and reads its calibration status, once or
 * repeatedly until the calibration leaves its busy states. Open must succeed first, because the
 * status calls go through the object it creates. Polling also stops on a result other than
 * LLD_ERR_OK, or with a recorded failure after 30 seconds.
 */
#include "tests/maintenance/maintenance_fixture.h"

#include <chrono>
#include <thread>

#include "driver/api/lld_result_codes.h"

namespace maintenancetest {

void MaintenanceTest::Open(bool lock)
{
    driver = std::make_unique<MaintenanceDriver>(Path());
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    if (lock) {
        ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    }
}

CalibrationStatus MaintenanceTest::Status()
{
    CalibrationStatus status;
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DWORD in = 0;
    BSTR doc = nullptr;
    status.result = driver->GetCalibrationStatus(&in, out, sizeof out, &doc);
    // The bytes are joined lowest first, so 02 00 00 00 gives state 2; bytes the call leaves alone
    // stay 0xEE.
    status.state = static_cast<DWORD>(out[0]) | (static_cast<DWORD>(out[1]) << 8) | (static_cast<DWORD>(out[2]) << 16) |
                   (static_cast<DWORD>(out[3]) << 24);
    if (doc != nullptr) {
        status.document = doc;
        SysFreeString(doc);
    }
    return status;
}

CalibrationStatus MaintenanceTest::WaitForCalibrationEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        CalibrationStatus s = Status();
        if (s.result != LLD_ERR_OK || (s.state != 2 && s.state != 4)) return s;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the calibration did not end";
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace maintenancetest
