/*
 * These tests cover the payloads and replies for calibration, flash data and the panel. Replies of
 * both command generations are decoded from the same record bytes, the newer form having a
 * four-byte header in front, and must give equal fields. Payload builders are compared with
 * complete byte lists. Short replies are included because each decoder has its own answer to them:
 * no value, not finished, or a field or record left zero.
 */
#include <gtest/gtest.h>

#include "driver/device/engine_calibration.h"
#include "driver/device/engine_flash_payload.h"
#include "driver/device/engine_panel_payloads.h"
#include "tests/engine_blocks/byte_list.h"

using j82test::ByteList;
using j82test::Bytes;
using j82test::ToList;

namespace {

TEST(Calibration, StepCountIsFourNibbleWeightedBytes)
{
    // The digits are bytes 4-7 with weights 4096, 256, 16 and 1: 4096 + 512 + 48 + 4 = 4660. The
    // nines in front show that bytes 0-3 do not count.
    EXPECT_EQ(CalibrationStepCount(Bytes({9, 9, 9, 9, 1, 2, 3, 4})), 0x1234u);
    EXPECT_EQ(CalibrationStepCount(Bytes({9, 9, 9, 9, 1, 2, 3, 4})), 4660u);
    EXPECT_EQ(CalibrationStepCount(Bytes({0, 0, 0, 0, 0, 0, 0, 7})), 7u);
    // Bytes above 15 are not masked, so the sum can pass 0xFFFF: 255 * (4096 + 256 + 16 + 1) =
    // 1114095.
    EXPECT_EQ(CalibrationStepCount(Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})), 0xFFu * 4369);
    EXPECT_FALSE(CalibrationStepCount(Bytes({0, 0, 0, 0, 1, 2, 3})).has_value());
}

TEST(Calibration, ProgressReplyFinishesOnlyWithAReceivedZeroAtByte4)
{
    EXPECT_TRUE(CalibrationFinished(Bytes({0, 0, 0, 8, 0, 0, 0, 0})));
    EXPECT_FALSE(CalibrationFinished(Bytes({0, 0, 0, 8, 1, 0, 0, 0})));
    // Byte 4 is missing here. Taking a missing byte as zero would end the run on a truncated
    // reply.
    EXPECT_FALSE(CalibrationFinished(Bytes({0, 0, 0, 8})));
    EXPECT_EQ(ToList(kCalibrationStartPayload), Bytes({0, 0, 0, 8, 0, 0, 0, 0}));
}

TEST(Calibration, FormatRecordFromBothGenerations)
{
    // The 32 bytes hold 16-bit numbers high byte first among single bytes, so most fields have
    // distinct values and a shifted offset is noticed. The newer reply announces 36, its 4 header
    // bytes plus these 32.
    const ByteList record =
        Bytes({0x14, 0xA0, 2,    16,   0x01, 0x02, 10,   11,   12,   0x0F, 0xF0, 0x0E, 0xE0, 0x0D, 0xD0, 0x00,
               0x40, 0x00, 0x41, 0x00, 0x42, 13,   0x0C, 0xC0, 0x00, 0x43, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6});
    ByteList newReply = Bytes({0, 0, 2, 36});
    newReply.insert(newReply.end(), record.begin(), record.end());
    for (const auto& format : {CalibrationFormatFromReply(record), CalibrationFormatFromNewReply(newReply)}) {
        EXPECT_EQ(format.Get(CalibrationField::PixelPerLine), 0x14A0);
        EXPECT_EQ(format.Get(CalibrationField::LineCount), 16);
        EXPECT_EQ(format.Get(CalibrationField::BGain), 12);
        EXPECT_EQ(format.Get(CalibrationField::RShading), 0x0FF0);
        EXPECT_EQ(format.Get(CalibrationField::BShading), 0x0DD0);
        EXPECT_EQ(format.Get(CalibrationField::BDarkShading), 0x42);
        EXPECT_EQ(format.Get(CalibrationField::TrueGrayGain), 13);
        EXPECT_EQ(format.Get(CalibrationField::TrueGrayShadingTarget), 0x0CC0);
        EXPECT_EQ(format.Get(CalibrationField::TrueGrayDarkShading), 0x43);
        EXPECT_EQ(ToList(format.Get(CalibrationField::Reserved)), Bytes({0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6}));
    }
    // A bare header announces a record that did not come, and the result is an all-zero format.
    EXPECT_EQ(CalibrationFormatFromNewReply(Bytes({0, 0, 2, 36})), EngineCalibrationFormat{});
}

TEST(FlashPayload, SecondGenerationHeaderCarriesTheDataLength)
{
    auto payload = BuildFlashRAMNewPayload(Bytes({0xAA, 0xBB, 0xCC}));
    ASSERT_TRUE(payload.has_value());
    // Bytes 3-6 count the data alone: 3, not 12 with the 9-byte header.
    EXPECT_EQ(*payload, Bytes({0, 0, 2, 0, 0, 0, 3, 0, 2, 0xAA, 0xBB, 0xCC}));

    // The size is chosen so that the low three length bytes all differ, which exposes a swapped or
    // dropped byte.
    ByteList image(0x012345, 0x5A);
    auto large = BuildFlashRAMNewPayload(image);
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->size(), image.size() + 9);
    EXPECT_EQ(ToList(std::span(*large).first(9)), Bytes({0, 0, 2, 0x00, 0x01, 0x23, 0x45, 0, 2}));
    EXPECT_EQ(large->back(), 0x5A);

    EXPECT_EQ(*BuildFlashRAMNewPayload({}), Bytes({0, 0, 2, 0, 0, 0, 0, 0, 2}));
}

TEST(PanelPayloads, TimersTrayAndIndicatorAreBigEndianWhereTheyAreNumbers)
{
    EXPECT_EQ(ToList(BuildPowerTimePayload(0x010F)), Bytes({0x01, 0x0F}));
    // The 6 at byte 3 is the whole payload, 4 header bytes and the 16-bit value; 60 is 0x3C.
    EXPECT_EQ(ToList(BuildWordValueNewPayload(60)), Bytes({0, 0, 0, 6, 0x00, 0x3C}));
    EXPECT_EQ(ToList(BuildWordValueNewPayload(0x1234)), Bytes({0, 0, 0, 6, 0x12, 0x34}));
    // The indicator value is sent low byte first, unlike the timers above.
    EXPECT_EQ(ToList(BuildLEDNumPayload(3)), Bytes({3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ToList(BuildLEDNumPayload(0x0807060504030201ull)), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ToList(BuildLEDNumNewPayload(3)), Bytes({0, 0, 2, 12, 3, 0, 0, 0, 0, 0, 0, 0}));
    // In the newer form only the low byte of the value is sent: 0x1FF gives 0xFF, and the 1 above
    // it is dropped.
    EXPECT_EQ(ToList(BuildLEDNumNewPayload(0x1FF)), Bytes({0, 0, 2, 12, 0xFF, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PanelPayloads, InputTrayAbilityRecordFollowsTheHeader)
{
    ByteList reply(32, 0);
    reply[2] = 2;
    reply[3] = 32;
    // Word i becomes i in the high byte and 0x80 + i in the low one, so the last, i = 13, reads
    // 0x0D8D. The 14 words fill bytes 4-31 exactly.
    for (std::size_t i = 0; i < 14; ++i) {
        reply[4 + 2 * i] = static_cast<std::uint8_t>(i);
        reply[5 + 2 * i] = static_cast<std::uint8_t>(0x80 + i);
    }
    InputTrayAbility tray = InputTrayAbilityFromReply(reply);
    EXPECT_EQ(tray.Get(WordField{0}), 0x0080);
    EXPECT_EQ(tray.Get(WordField{2}), 0x0181);
    EXPECT_EQ(tray.Get(InputTrayField::CurrentHeight), 0x0D8D);
    // With 30 bytes the last word has not arrived, so the height stays 0.
    EXPECT_EQ(InputTrayAbilityFromReply(std::span(reply).first(30)).Get(InputTrayField::CurrentHeight), 0);
}

TEST(PanelPayloads, ButtonStatusFromBothGenerations)
{
    // The nonzero last byte proves that all 16 bytes are copied; the newer reply announces 20 with
    // its header.
    const ByteList record = Bytes({0x81, 2, 3, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x99});
    ByteList newReply = Bytes({0, 0, 2, 20});
    newReply.insert(newReply.end(), record.begin(), record.end());
    for (const auto& status : {ButtonStatusFromReply(record), ButtonStatusFromNewReply(newReply)}) {
        EXPECT_EQ(ToList(status.bytes), record);
        EXPECT_EQ(status.Get(ButtonStatusField::FuncNum), 7);
    }
    EXPECT_EQ(ButtonStatusFromNewReply(Bytes({0, 0, 2})), ButtonStatusRecord{});
}

}  // namespace
