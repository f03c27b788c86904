// Calibration against the simulated J82: the start, the progress the
// caller polls while the thread sends the steps, the end states, and the
// thread's end when the session or the object goes away first.
#include <chrono>
#include <thread>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/device/scanner_error_text.h"
#include "support/utilities/format_utils.h"
#include "tests/maintenance/maintenance_fixture.h"

namespace maintenancetest {
namespace {

// Varies only the number of calibration steps, which sets how long a simulated run lasts.
sim::ModelProfile WithSteps(std::uint16_t steps)
{
    sim::ModelProfile p = sim::J82Profile();
    p.calibration.steps = steps;
    return p;
}

// Returns the start document as a string and hands the result code back through the pointer. A
// null document becomes an empty string, so refused starts can be checked with empty().
std::u16string Start(MaintenanceDriver& driver, DWORD* result)
{
    BSTR doc = nullptr;
    *result = driver.StartCalibration(&doc);
    std::u16string text = doc != nullptr ? doc : u"";
    // The caller owns the returned BSTR, so it is freed once its text has been copied.
    if (doc != nullptr) SysFreeString(doc);
    return text;
}

const std::u16string kCompleteDocument =
    u"<PYRMaintenanceStatus Code=\"5\">\n<Status>Calibration Complete</Status>\n"
    u"<StatusText>Calibration completed successfully</StatusText>\n</PYRMaintenanceStatus>";

using Calibration = MaintenanceTest;

TEST_F(Calibration, OnlyALockedSessionStartsOne)
{
    // This driver has not been opened yet, so the first refusal comes from a closed session and
    // the second from one that is open but not locked.
    driver = std::make_unique<MaintenanceDriver>(Path());
    DWORD result = 0;
    EXPECT_TRUE(Start(*driver, &result).empty());
    EXPECT_EQ(result, LLD_ERR_WRONG_SEQUENCE);
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_TRUE(Start(*driver, &result).empty());
    EXPECT_EQ(result, LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"StartCalibration failed because m_ulStatus is 1"));
    EXPECT_EQ(Status().result, LLD_ERR_WRONG_SEQUENCE);
    // The refusal must come before any command reaches the scanner, and no thread may be left
    // behind.
    EXPECT_EQ(Engine().calibration.starts, 0u);
    EXPECT_FALSE(driver->HasCalibrationThread());
}

TEST_F(Calibration, StepsRaiseTheProgressThenCompleteOnce)
{
    // Each step's second lasts 50 ms: long enough to see every value.
    j82test::ScopedTimeScale slower(0.05);
    ASSERT_NO_FATAL_FAILURE(Open());
    DWORD result = 0;
    EXPECT_EQ(Start(*driver, &result),
              u"<PYRMaintenanceStatus Code=\"2\"><CancelAbility>Off</CancelAbility>\n"
              u"<ScannerName>Stravo J82 Scanner</ScannerName>\n"
              u"<OperationText>Scanner Calibration</OperationText>\n"
              u"<MaintenanceText>The scanner needs to be calibrated.\nThe calibration process has started "
              u"automatically.\nCalibration is finished when the status light is blue.</MaintenanceText>\n"
              u"<StatusText>Waiting for scanner initialization to complete ...</StatusText>\n"
              u"</PYRMaintenanceStatus>");
    ASSERT_EQ(result, LLD_ERR_OK);
    // This is the driver's session status, where 5 means a calibration is running. It is a
    // different scale from the state in CalibrationStatus, where 5 means complete.
    EXPECT_EQ(driver->Status(), 5u);
    // A second start while this one runs is refused.
    EXPECT_TRUE(Start(*driver, &result).empty());
    EXPECT_EQ(result, LLD_ERR_WRONG_SEQUENCE);

    std::vector<int> seen;
    CalibrationStatus s;
    // State 2 is the wait for initialisation and state 4 the running steps. Any other state, or a
    // failed query, ends the loop and leaves the final answer in s for the checks below.
    for (s = Status(); s.result == LLD_ERR_OK && (s.state == 2 || s.state == 4); s = Status()) {
        if (s.state != 4) continue;
        const auto open = s.document.find(u"<Progress>");
        ASSERT_NE(open, std::u16string::npos) << std::string(s.document.begin(), s.document.end());
        // The offset 10 is the length of "<Progress>". std::stoi reads the digits that follow and
        // stops at the next tag.
        const int progress = std::stoi(std::string(s.document.begin() + open + 10, s.document.end()));
        // Polling is faster than the steps, so repeated values are folded into one.
        if (seen.empty() || seen.back() != progress) seen.push_back(progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whether a poll catches the value 0 before the first step ends depends on timing, so it is
    // removed if present.
    if (!seen.empty() && seen.front() == 0) seen.erase(seen.begin());
    // Three steps add 100 / 3 = 33 each in whole numbers, so the last step shows 99; 100 is
    // reported only once the run has completed.
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 99}));
    EXPECT_EQ(s.result, LLD_ERR_OK);
    EXPECT_EQ(s.state, 5u);
    EXPECT_EQ(s.document, kCompleteDocument);
    EXPECT_EQ(driver->Progress(), 100);
    // The session falls back to the locked status, from which another calibration can start.
    EXPECT_EQ(driver->Status(), 2u);
    EXPECT_FALSE(driver->HasCalibrationThread());
    EXPECT_TRUE(driver->IsCalibrated());
    EXPECT_TRUE(driver->IsCalibrationDone());
    // One start, one poll per step.
    EXPECT_EQ(Engine().calibration.starts, 1u);
    EXPECT_EQ(Engine().calibration.polls, 3u);

    // Completion is answered once; afterwards the object reports itself
    // calibrated.
    const CalibrationStatus after = Status();
    EXPECT_EQ(after.result, LLD_ERR_OK);
    EXPECT_EQ(after.state, 1u);
    EXPECT_EQ(after.document,
              u"<PYRMaintenanceStatus Code=\"1\">\n<Status>Calibrated</Status>\n"
              u"<StatusText>Calibrated</StatusText>\n</PYRMaintenanceStatus>");
}

TEST_F(Calibration, ASecondCalibrationRunsAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        DWORD result = 0;
        Start(*driver, &result);
        ASSERT_EQ(result, LLD_ERR_OK);
        const CalibrationStatus end = WaitForCalibrationEnd();
        EXPECT_EQ(end.state, 5u);
        // The simulated scanner keeps its start count between runs, so the second run must bring
        // it to 2.
        EXPECT_EQ(Engine().calibration.starts, static_cast<std::uint32_t>(run));
    }
}

TEST_F(Calibration, AFailedStepEndsWithTheScannerError)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The engine refuses the calibration's start: the first step fails.
    device.Engine().ChangeState([](sim::EngineState& s) {
        sim::SenseData lamp;
        lamp.senseKey = 4;  // hardware error: lamp failure
        lamp.asc = 0x60;
        s.calibration.startFailure = lamp;
    });
    DWORD result = 0;
    Start(*driver, &result);
    // The start call still succeeds, because the steps are sent later by the thread. The scanner's
    // refusal shows up only in the polled status.
    ASSERT_EQ(result, LLD_ERR_OK);
    const CalibrationStatus end = WaitForCalibrationEnd();
    // The query itself succeeds; the calibration's failure is carried by state 6 and the error
    // code inside the document.
    EXPECT_EQ(end.result, LLD_ERR_OK);
    EXPECT_EQ(end.state, 6u);
    const DWORD code = SCANERR_LAMP_FAILURE;
    EXPECT_EQ(end.document,
              u"<PYRMaintenanceStatus Code=\"6\">\n<Status>Calibration Complete With Error</Status>\n"
              u"<ErrorCode>" +
                  FormatString(u"%u", code) + u"</ErrorCode>\n<ErrorDescription>" + GetErrorText(code) +
                  u"</ErrorDescription>\n<StatusText>An error occurred during the calibration.\nPlease run the "
                  u"calibration again.</StatusText>\n</PYRMaintenanceStatus>");
    EXPECT_EQ(driver->Status(), 2u);
    // With the start refused, the thread must stop without sending a single poll.
    EXPECT_EQ(Engine().calibration.polls, 0u);
    EXPECT_FALSE(driver->IsCalibrated());
}

TEST_F(Calibration, WithoutACalibrationTheStatusIsAnErrorNotAnEmptySuccess)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // No calibration has run in this session, so the query must report an error and leave both
    // outputs empty.
    const CalibrationStatus s = Status();
    EXPECT_NE(s.result, LLD_ERR_OK);
    EXPECT_TRUE(s.document.empty());
    EXPECT_EQ(s.state, 0u);
    EXPECT_TRUE(Logged(u"GetCalibrationStatus failed because g_EngineOEMScanner.IsCalibrated failed with " +
                       std::u16string(FormatString(u"%d", static_cast<int>(s.result)))));
}

TEST_F(Calibration, StatusArgumentsAreCheckedBeforeAnythingIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    BSTR doc = nullptr;
    DWORD in = 0;
    // The size claims four bytes, but the pointer is null, so the pointer has to be checked on its
    // own.
    EXPECT_EQ(driver->GetCalibrationStatus(&in, nullptr, 4, &doc), LLD_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Logged(u"IsCalibrated failed because pULOut is NULL "));
    // The state needs four bytes. The 0xEE marks show that a buffer of two is rejected as a whole
    // and not partly filled.
    BYTE two[2] = {0xEE, 0xEE};
    EXPECT_EQ(driver->GetCalibrationStatus(&in, two, sizeof two, &doc), LLD_ERR_INVALID_PARAMETER);
    EXPECT_EQ(two[0], 0xEE);
    EXPECT_EQ(two[1], 0xEE);
    BYTE four[4] = {};
    // The state buffer is valid this time, so the missing document pointer is what causes the
    // refusal.
    EXPECT_EQ(driver->GetCalibrationStatus(&in, four, sizeof four, nullptr), LLD_ERR_INVALID_PARAMETER);
    EXPECT_EQ(doc, nullptr);
}

class CalibrationWithoutSteps : public MaintenanceTest {
protected:
    // The profile goes to the fixture's constructor because the step count must be in place before
    // the scanner is opened.
    CalibrationWithoutSteps() : MaintenanceTest(WithSteps(0)) {}
};

TEST_F(CalibrationWithoutSteps, EndsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DWORD result = 0;
    Start(*driver, &result);
    ASSERT_EQ(result, LLD_ERR_OK);
    const auto before = std::chrono::steady_clock::now();
    // With no steps there is nothing to poll, yet the run must still reach the same complete state
    // and document as a run with three.
    const CalibrationStatus end = WaitForCalibrationEnd();
    EXPECT_EQ(end.state, 5u);
    EXPECT_EQ(end.document, kCompleteDocument);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(Engine().calibration.polls, 0u);
}

class LongCalibration : public MaintenanceTest {
protected:
    // At one real second a step, 5000 steps take about 83 minutes, so the thread is certain to be
    // running when the session goes away.
    LongCalibration() : MaintenanceTest(WithSteps(5000)) {}
};

TEST_F(LongCalibration, CloseAndDestructionEndTheThreadFirst)
{
    // At the real clock a step's second would keep the thread for hours.
    j82test::ScopedTimeScale realTime(1.0);
    // The first pass ends the thread through CloseScanner and the second through the destructor
    // alone.
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst);
        ASSERT_NO_FATAL_FAILURE(Open());
        DWORD result = 0;
        Start(*driver, &result);
        ASSERT_EQ(result, LLD_ERR_OK);
        const auto before = std::chrono::steady_clock::now();
        if (closeFirst) {
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
            EXPECT_FALSE(driver->HasCalibrationThread());
            EXPECT_EQ(driver->Status(), 0u);
        }
        driver.reset();
        // Ten seconds is far below the length of the run, so passing means the thread was told to
        // stop and not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace maintenancetest
