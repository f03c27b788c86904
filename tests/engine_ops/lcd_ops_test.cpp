// The LCD against the simulated engine: display frames completed in the
// caller's buffer, the string information header, all string entries and
// one entry sent.
#include <cstring>

#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

sim::ModelProfile WithLCD()
{
    sim::ModelProfile p = sim::J82Profile();
    p.lcd = true;
    p.lcdStrings = {"READY", "SCAN"};
    p.lcdStringInfoValue = 0x11223344;
    return p;
}

class LCD : public EngineOpsTest {
protected:
    LCD() : EngineOpsTest("scanner0", WithLCD()) {}
};

TEST_F(LCD, TwoDisplayFramesAreSentWithTheirHeader)
{
    Bind(true);
    Bytes buffer(2182 + 10, 0xCC);  // room to spare beyond the frames
    buffer[7] = 5;                  // frame number 5, host order
    buffer[8] = 0;
    buffer[9] = 2;
    buffer[10] = 0xA1;         // first byte of the first frame
    buffer[10 + 1086] = 0xB2;  // first byte of the second
    ASSERT_TRUE(engine.SendLCDDisplayData(buffer.data(), static_cast<DWORD>(buffer.size())));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0xF0, 2182)}));
    const Bytes sent = DataOut().at(0);
    ASSERT_EQ(sent.size(), 2182u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 10), (Bytes{0, 0, 2, 0, 0, 8, 0x86, 0, 5, 2}));
    const sim::LCDState lcd = device.Engine().State().lcd;
    EXPECT_EQ(lcd.firstFrame, 5);
    ASSERT_EQ(lcd.frames.size(), 2u);
    EXPECT_EQ(lcd.frames[0][0], 0xA1);
    EXPECT_EQ(lcd.frames[1][0], 0xB2);
}

TEST_F(LCD, FramesBeyondTheCallersBufferAreRefusedUnsent)
{
    Bind(true);
    Bytes buffer(2181, 0);  // one byte short of two frames
    buffer[9] = 2;
    const Bytes kept = buffer;
    EXPECT_FALSE(engine.SendLCDDisplayData(buffer.data(), static_cast<DWORD>(buffer.size())));
    EXPECT_EQ(engine.m_dwLastError, 15u);
    EXPECT_EQ(buffer, kept);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(LCD, TheStringsAreReadWithTheirHeaderInHostOrder)
{
    Bind(true);
    LCDStringInfoHeader header;
    ASSERT_TRUE(engine.ReadLCDStringInfoHeaderNew(header));
    EXPECT_EQ(header.Get(LCDStringInfoField::StringCount), 2);
    EXPECT_EQ(header.Get(LCDStringInfoField::Value4), 0x11223344u);

    Bytes strings(7 + 260 * 2, 0);
    ASSERT_TRUE(engine.ReadLCDSpecifyStringDataAllNew(strings.data(), static_cast<DWORD>(strings.size())));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xA8, 0xE0, 20), NewBlock(0xA8, 0xE2, 527)}));
    EXPECT_EQ(Bytes(strings.begin() + 3, strings.begin() + 7), (Bytes{0x0F, 0x02, 0, 0}));  // 527, host order
    EXPECT_EQ(strings[7], 1);  // the entries' identifiers, host order
    EXPECT_EQ(strings[8], 0);
    EXPECT_EQ(strings[267], 2);
    EXPECT_EQ(std::memcmp(&strings[9], "READY", 5), 0);
    EXPECT_EQ(std::memcmp(&strings[269], "SCAN", 4), 0);
}

TEST_F(LCD, OneStringEntryReplacesTheEnginesEntry)
{
    Bind(true);
    std::array<BYTE, kLCDStringRecordLength> record{};
    record[0] = 2;  // identifier 2, host order
    record[5] = 1;  // line 1, host order
    std::memcpy(&record[7], "HELLO", 5);
    ASSERT_TRUE(engine.SendLCDSpecifyStringDataNew(record));
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 7), (Bytes{0, 2, 2, 0x01, 0x09, 0, 1}));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0xE2, 265)}));
    const auto entries = device.Engine().State().lcd.strings;
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].id, 2);
    EXPECT_EQ((*entries)[1].line, 1);
    EXPECT_EQ(std::memcmp((*entries)[1].text.data(), "HELLO", 5), 0);
}

}  // namespace
}  // namespace enginetest
