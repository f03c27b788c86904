// The image read and its end-of-image conditions, against an engine whose
// image data this test gives.
#include <gtest/gtest.h>

#include <vector>

#include "tests/scan_ops/scan_ops_fixture.h"

namespace scanops {
namespace {

constexpr DWORD kReadLength = 500;
// Marks the outputs before a read: a field that still holds it afterwards was not written by
// ReadImageData.
constexpr DWORD kUntouched = 0xDEADBEEF;

struct ReadOutcome {
    bool result = false;
    DWORD bytesRead = kUntouched;
    bool endFlag = false;
    bool secondFlag = false;
    DWORD pageValue1 = kUntouched;
    DWORD pageValue2 = kUntouched;
    DWORD pageValue3 = kUntouched;
    DWORD commandInfo = kUntouched;
    DWORD lastError = 0;
};

class ImageReadTest : public ScanOpsTest {
protected:
    // The end flag goes both ways: its value on entry decides how the sense's information is
    // counted, and the same variable then brings back the new state. The last error is copied at
    // once, so that the outcome describes this read alone.
    ReadOutcome ReadImage(bool endFlagIn, DWORD length = kReadLength)
    {
        std::vector<BYTE> buffer(length, 0);
        ReadOutcome out;
        out.endFlag = endFlagIn;
        out.result = engine.ReadImageData(buffer.data(), length, out.bytesRead, out.endFlag, out.pageValue1,
                                          out.pageValue2, out.pageValue3, out.commandInfo, &out.secondFlag);
        out.lastError = engine.m_dwLastError;
        received.assign(buffer.begin(), buffer.end());
        return out;
    }

    // The whole buffer of the latest ReadImage, including what lies beyond bytesRead.
    std::vector<BYTE> received;
};

std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    // The values wrap at 256 and repeat only after 256 bytes, since 3 is odd: 7, 10, 13 and so on.
    // Neighbouring bytes always differ, so data shifted by one place is noticed.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 7);
    return bytes;
}

TEST_F(ImageReadTest, EndOfImageConditionsByQualifierEndFlagAndCount)
{
    struct Case {
        std::uint8_t ascq;
        bool endFlagIn;
        std::uint32_t information;  // below the length: short; above: long
        bool result;
        DWORD bytesRead;
        bool endFlagOut;
        bool secondFlag;
        DWORD lastError;
    };
    // With 500 bytes asked for and information 100, a clear end flag gives 100 bytes and a set one
    // 500 - 100 = 400. Information 600 lies beyond the request and gives the full 500 either way.
    const Case cases[] = {
        // End of image: the information counts the delivered bytes, or with
        // the end flag set the missing ones.
        {0x04, false, 100, true, 100, true, false, 61},
        {0x04, true, 100, true, 400, true, false, 61},
        {0x04, false, 600, true, 500, true, false, 61},
        {0x04, true, 600, true, 500, true, false, 61},
        // Blank page: the same count, the end flag, and a failure (68).
        {0x21, false, 100, false, 100, true, false, 68},
        {0x21, true, 600, false, 500, true, false, 68},
        // End of one side: the second flag, the end flag as it came.
        {0x22, false, 100, true, 100, false, true, 0},
        {0x22, true, 100, true, 400, true, true, 0},
        // Any other qualifier is a failed read.
        {0x05, false, 100, false, 0, false, false, 10},  // double feed
    };
    // One table serves both command sets: the sense must lead to the same outcome whichever of
    // them carried the read.
    for (const bool newCommandSet : {true, false}) {
        Bind(newCommandSet);
        // The classic sense carries the page values only in its long form.
        engine.m_bLongFormat = !newCommandSet;
        for (const Case& c : cases) {
            // The qualifier is widened to int because a stream would print a uint8_t as a
            // character.
            SCOPED_TRACE(testing::Message()
                         << (newCommandSet ? "second" : "classic") << " ASCQ 0x" << std::hex << int{c.ascq} << std::dec
                         << " end flag " << c.endFlagIn << " information " << c.information);
            image->data = Pattern(kReadLength);
            image->sense = ImageEndSense(c.ascq, c.information);

            const ReadOutcome out = ReadImage(c.endFlagIn);

            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.bytesRead, c.bytesRead);
            EXPECT_EQ(out.endFlag, c.endFlagOut);
            EXPECT_EQ(out.secondFlag, c.secondFlag);
            EXPECT_EQ(out.commandInfo, kReadLength);  // the bytes of the data phase, kept with the sense
            // The page values come out of the sense with each end condition, the failing blank
            // page included; a double feed leaves the caller's variables as they were.
            if (c.ascq != 0x05) {
                EXPECT_EQ(out.pageValue1, 0x123456u);
                EXPECT_EQ(out.pageValue2, 0x00ABCDu);
                EXPECT_EQ(out.pageValue3, 0x89ABCDEFu);
            } else {
                EXPECT_EQ(out.pageValue1, kUntouched);
            }
            // The last error is compared on the failing rows: 68 for the blank page, 10 for the
            // double feed.
            if (c.ascq == 0x21 || c.ascq == 0x05) {
                EXPECT_EQ(out.lastError, c.lastError);
            }
            // Only the counted bytes are compared, as the count may be less than what the data
            // phase brought. For the double feed both ranges are empty.
            EXPECT_EQ(std::vector<BYTE>(received.begin(),
                                        received.begin() + static_cast<std::ptrdiff_t>(out.bytesRead)),
                      std::vector<BYTE>(image->data.begin(),
                                        image->data.begin() + static_cast<std::ptrdiff_t>(out.bytesRead)));
        }
    }
}

TEST_F(ImageReadTest, SenseKeyOrIncorrectLengthDecidesWhetherTheConditionIsAnEnd)
{
    Bind(true);
    struct Case {
        std::uint8_t senseKey;
        bool incorrectLength;
        bool isEnd;
    };
    // The qualifier is that of an end of image throughout. Sense key 3 is enough by itself, and
    // the incorrect-length bit is enough with key 0 or 5; with neither, the read fails, counts 0
    // bytes and leaves the end flag clear.
    for (const Case c : {Case{3, false, true}, Case{0, true, true}, Case{5, true, true}, Case{5, false, false},
                         Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << "key " << int{c.senseKey} << " ILI " << c.incorrectLength);
        image->data = Pattern(kReadLength);
        sim::SenseData sense = ImageEndSense(0x04, 100);
        sense.senseKey = c.senseKey;
        sense.incorrectLength = c.incorrectLength;
        image->sense = sense;

        const ReadOutcome out = ReadImage(false);
        EXPECT_EQ(out.result, c.isEnd);
        EXPECT_EQ(out.endFlag, c.isEnd);
        EXPECT_EQ(out.bytesRead, c.isEnd ? 100u : 0u);
    }
}

TEST_F(ImageReadTest, GoodReadsReportTheBytesThatCame)
{
    Bind(true);
    struct Case {
        std::size_t delivered;
    };
    // 300 bytes are fewer than the 500 asked for, yet without a sense this is a good read that
    // simply reports 300.
    for (const Case c : {Case{kReadLength}, Case{300}}) {
        SCOPED_TRACE(c.delivered);
        image->data = Pattern(c.delivered);
        image->sense.reset();
        // The end flag goes in set, so finding it clear afterwards proves that a good read resets
        // it and does not merely leave it alone.
        const ReadOutcome out = ReadImage(true);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(out.bytesRead, c.delivered);
        EXPECT_FALSE(out.endFlag);
        EXPECT_FALSE(out.secondFlag);
        // Without a sense the command information is 0; the data phase's count appears there only
        // along with a sense.
        EXPECT_EQ(out.commandInfo, 0u);
        EXPECT_EQ(out.pageValue1, kUntouched);
    }
}

TEST_F(ImageReadTest, AnEndCountBeyondTheBytesThatCameIsCutToThem)
{
    Bind(true);
    // The engine claims 100 bytes but its data phase brought 50.
    image->data = Pattern(50);
    image->sense = ImageEndSense(0x04, 100);
    const ReadOutcome out = ReadImage(false);
    // The count is cut from 100 to 50, and the read still succeeds as an end of image.
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.bytesRead, 50u);
    EXPECT_EQ(out.commandInfo, 50u);
}

TEST_F(ImageReadTest, SideEndWithoutASecondFlagStillSucceeds)
{
    Bind(true);
    image->data = Pattern(kReadLength);
    image->sense = ImageEndSense(0x22, 100);
    std::vector<BYTE> buffer(kReadLength);
    DWORD bytesRead = 0, p1 = 0, p2 = 0, p3 = 0, info = 0;
    bool endFlag = false;
    // The second flag's argument is left out here. The side's end must then still give success and
    // the 100 counted bytes, with the end flag as clear as it came in.
    EXPECT_TRUE(engine.ReadImageData(buffer.data(), kReadLength, bytesRead, endFlag, p1, p2, p3, info));
    EXPECT_EQ(bytesRead, 100u);
    EXPECT_FALSE(endFlag);
}

}  // namespace
}  // namespace scanops
