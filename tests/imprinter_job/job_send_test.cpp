// Sending a whole job through a command layer that records what it is given
// (as the wire would carry it) and can refuse chosen data types.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "driver/device/engine_imprinter_records.h"
#include "driver/device/engine_opcodes.h"
#include "driver/imprinter/imprinter_job_send.h"
#include "platform/base/clock.h"
#include "support/logging/log_client.h"
#include "tests/common/recording_log.h"
#include "tests/imprinter_job/imprinter_job_support.h"

namespace {

using imprjobtest::Hex;
using imprjobtest::HexOf;
using imprjobtest::TestRendererTest;
using imprjobtest::TextOnly;
using Bytes = std::vector<std::uint8_t>;

// Feature name the engine's log lines are filed under; the tests set the level and read the lines
// back by this same name, so both sides must share it.
constexpr char16_t kEngineFeature[] = u"Engine Device";

// Engine handed to SendImprinterJob in place of a device. Its three send methods build or copy the
// payload bytes and end in Take, which decides between refusal and storage.
class RecordingEngine {
public:
    J82_LOG_CLIENT_METHODS(kEngineFeature)
public:
    virtual ~RecordingEngine() = default;

    // As the command layer's own: it writes its entry line itself.
    bool SetImprPageSettingNew(BYTE* record, DWORD bufferLength)
    {
        LOG_INFO_MSG(u"SetImprPageSettingNew Entered");
        // The record is edited in place and the returned length says how many bytes go out, so the
        // copy for Take is made afterwards. Without a length the call fails before Take, leaving
        // order and m_dwLastError untouched.
        const auto length = PrepareImprPageSetting(std::span<std::uint8_t>(record, bufferLength));
        if (!length) return false;
        return Take(AVDT_IMPR_PAGE_SETTING, Bytes(record, record + *length));
    }
    bool SendNew(EngineDataType type, const void* data, DWORD length)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return Take(type, Bytes(bytes, bytes + length));
    }
    // Writes no entry line, which is why the expected log of a whole job has five lines for six
    // payloads.
    bool SetImprParameterNew(const ImprParameterRecord& record)
    {
        const auto payload = BuildImprParameterPayload(record);
        return Take(AVDT_IMPR_PARAMETER, Bytes(payload.begin(), payload.end()));
    }

    // Not read in this class: the sender checks it, and when it is clear no send method gets as
    // far as Take.
    bool m_bNewCommandSet = true;
    DWORD m_dwLastError = 0;
    std::set<EngineDataType> refused;
    // Every type that reached Take, refused ones included, in call order.
    std::vector<EngineDataType> order;
    // Accepted payloads only; a second payload of the same type replaces the first.
    std::map<EngineDataType, Bytes> sent;

private:
    bool Take(EngineDataType type, Bytes bytes)
    {
        // Recorded before the refusal check, so a test can tell a refused payload from one that
        // was never attempted.
        order.push_back(type);
        if (refused.count(type) != 0) {
            // The refusal test expects this number in its log lines as "error 5". A later success
            // does not reset it.
            m_dwLastError = 5;
            return false;
        }
        sent[type] = std::move(bytes);
        return true;
    }
};

// Counter, date and time together with mode 5 make the plan carry both fonts, so all six data
// types are sent.
ImprinterParam FullJob()
{
    ImprinterParam param = TextOnly(u"Batch", 0);
    param.bCounterPresent = true;
    param.byCounterDigits = 5;
    param.bDatePresent = true;
    param.bTimePresent = true;
    param.strDateSeparator = u"/";
    param.strTimeSeparator = u":";
    param.byDateTimeMode = 5;
    return param;
}

// Pins the wall clock to a local time for the length of a test.
class PinnedLocalTime {
public:
    // Takes the calendar month from 1 and the full year; tm counts months from 0 and years from
    // 1900, so March 2024 becomes 2 and 124.
    PinnedLocalTime(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // A negative value lets mktime work out whether daylight saving applies; a fixed 0 or 1
        // could shift the hour in some zones.
        local.tm_isdst = -1;
        platform::SetWallClockOverride(std::chrono::system_clock::from_time_t(std::mktime(&local)));
    }
    // Runs on early exit from a test too, so the pinned time does not leak into later tests.
    ~PinnedLocalTime() { platform::SetWallClockOverride(std::nullopt); }
};

TEST_F(TestRendererTest, WholeJobGoesOutInOrderByDataType)
{
    j82test::InstalledRecordingLog log;
    j82test::RecordingLog::SetLevel(kEngineFeature, 7);
    // Must be in place before the job is sent, since the expected date and time bytes are spelled
    // out below.
    PinnedLocalTime pinned(2024, 3, 5, 14, 7, 9);
    RecordingEngine engine;
    const ImprinterParam param = FullJob();
    SendImprinterJob(engine, PlanImprinterJob(param), true);

    EXPECT_EQ(engine.order,
              (std::vector<EngineDataType>{AVDT_IMPR_PAGE_SETTING, AVDT_IMPR_DIGIT_FONT, AVDT_IMPR_PRINT_OUT_DATA,
                                           AVDT_IMPR_DATE_TIME, AVDT_IMPR_SEPARATE_FONT, AVDT_IMPR_PARAMETER}));
    // Length 9, then flags 5F: mode 5 in the high half, and the counter turns the 59 of a plain
    // date and time job into 5F.
    EXPECT_EQ(HexOf(engine.sent[AVDT_IMPR_PAGE_SETTING]), HexOf(Hex("00 00 01 00 00 00 09 5F 00")));
    // Length 0E is 14 bytes; 07 E8 is 2024, followed by month, day, hour, minute and second in one
    // byte each.
    EXPECT_EQ(HexOf(engine.sent[AVDT_IMPR_DATE_TIME]), HexOf(Hex("00 00 01 00 00 00 0E 07 E8 03 05 0E 07 09")));
    // Planned again from the same parameters: fonts and print-out must reach the engine byte for
    // byte as planned.
    const ImprinterJobPlan plan = PlanImprinterJob(param);
    EXPECT_EQ(engine.sent[AVDT_IMPR_DIGIT_FONT], *plan.digitFont);
    EXPECT_EQ(engine.sent[AVDT_IMPR_PRINT_OUT_DATA], plan.printOut);
    EXPECT_EQ(engine.sent[AVDT_IMPR_SEPARATE_FONT], *plan.separatorFont);
    EXPECT_EQ(engine.sent[AVDT_IMPR_PARAMETER].size(), 39u);

    const std::vector<std::u16string> lines = log->Texts(kEngineFeature);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"SetImprPageSettingNew Entered", u"SetImprDigitFontNew Entered",
                                                  u"SetImprPrintOutDataNew Entered", u"SetImprDateTimeNew Entered",
                                                  u"SetImprSeparateFontNew Entered"}));
}

// Without the second generation nothing goes out; with the command layer's
// flag clear each payload is dropped.
TEST_F(TestRendererTest, NothingIsSentWithoutTheSecondGeneration)
{
    // model is the sender's last argument, layer the engine's own flag; either one being false is
    // enough to stop the job.
    const struct {
        bool model, layer;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        RecordingEngine engine;
        engine.m_bNewCommandSet = c.layer;
        SendImprinterJob(engine, PlanImprinterJob(FullJob()), c.model);
        EXPECT_TRUE(engine.order.empty()) << "model " << c.model << ", layer " << c.layer;
    }
}

// A refused payload is logged and the rest still go out.
TEST_F(TestRendererTest, RefusedPayloadIsLoggedAndTheJobGoesOn)
{
    j82test::InstalledRecordingLog log;
    j82test::RecordingLog::SetLevel(kEngineFeature, 7);
    RecordingEngine engine;
    engine.refused = {AVDT_IMPR_PAGE_SETTING, AVDT_IMPR_PRINT_OUT_DATA};
    // A text alone has no fonts and no date and time, leaving three payloads, of which the first
    // two are refused.
    ImprinterParam param = TextOnly(u"Scan");
    SendImprinterJob(engine, PlanImprinterJob(param), true);
    EXPECT_EQ(engine.order,
              (std::vector<EngineDataType>{AVDT_IMPR_PAGE_SETTING, AVDT_IMPR_PRINT_OUT_DATA, AVDT_IMPR_PARAMETER}));
    EXPECT_EQ(engine.sent.count(AVDT_IMPR_PARAMETER), 1u);
    EXPECT_TRUE(log->Contains(u"Imprinter data 0x203 was not taken (error 5); the job goes on"));
    EXPECT_TRUE(log->Contains(u"Imprinter data 0x206 was not taken (error 5); the job goes on"));
}

}  // namespace
