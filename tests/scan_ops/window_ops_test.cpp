// SET WINDOW of both generations: what the engine receives and parses, and
// what the caller's block looks like afterwards; SCAN and OBJECT POSITION.
#include <gtest/gtest.h>

#include "driver/device/engine_opcodes.h"
#include "driver/device/window_data_new.h"
#include "sim/engine/feeder_control.h"
#include "tests/scan_ops/scan_ops_fixture.h"

namespace scanops {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace WindowField;

// There is no clamp here, unlike Head and Tail in the table tests: at + n must not exceed the
// size, so check the size before slicing.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t n)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

class WindowOpsTest : public ScanOpsTest {};

// Sends one window with a short descriptor, a long one and a refusal by the engine. The block must
// compare equal afterwards in each case, while the wire bytes and the engine's parsed window are
// checked only where the command succeeded.
TEST_F(WindowOpsTest, ClassicWindowGoesOutBigEndianAndComesBackUnchanged)
{
    Bind(false);
    struct Case {
        std::uint16_t descriptorLength;
        bool refused;  // the engine ends the command in CHECK CONDITION
    };
    for (const Case c : {Case{62, false}, Case{71, false}, Case{62, true}}) {
        SCOPED_TRACE(testing::Message() << "descriptor length " << c.descriptorLength
                                        << (c.refused ? ", refused" : ""));
        sim::CommandLog::Instance().Clear();
        SetWindowData block = BlockOf(FeederWindow(), c.descriptorLength);
        // Taken before the call, so that byte swapping meant for the wire can't stay in the
        // caller's block unnoticed, not even after a failure.
        const SetWindowData before = block;
        if (c.refused) {
            sim::SenseData sense;
            sense.senseKey = sim::kSenseIllegalRequest;
            sense.asc = 0x2C;
            sense.ascq = 0x02;
            // Tied to the SET WINDOW opcode, so that the check condition meets the command under
            // test.
            device.Engine().InjectCheckCondition({.sense = sense, .opcode = AVOP_SET_WINDOW});
        }

        EXPECT_EQ(engine.SetWindow(block), !c.refused);
        EXPECT_EQ(block, before);
        if (c.refused) {
            EXPECT_EQ(engine.m_dwLastError, 33u);  // invalid window combination
            // A refused window has nothing further to compare, so the wire and setup checks are
            // skipped.
            continue;
        }

        const auto seen = Commands();
        ASSERT_EQ(seen.size(), 1u);
        // The 8-byte header comes on top of the descriptor: 62 gives 70 and 71 gives 79, both
        // within one byte.
        const std::uint8_t transfer = static_cast<std::uint8_t>(c.descriptorLength + 8);
        EXPECT_EQ(seen[0].block, (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, transfer, 0}));
        const Bytes& wire = seen[0].dataOut;
        ASSERT_EQ(wire.size(), transfer);
        // The header gives the descriptor's length without the header itself, 62 where the block
        // says 70.
        EXPECT_EQ(Slice(wire, 0, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(c.descriptorLength)}));
        // Offsets into wire include the 8-byte header, so descriptor byte 2 is at 10. 300 is
        // 0x012C.
        EXPECT_EQ(Slice(wire, 10, 4), (Bytes{0x01, 0x2C, 0x01, 0x2C}));               // XRes, YRes
        EXPECT_EQ(Slice(wire, 14, 8), (Bytes{0, 0, 0, 84, 0x01, 0x02, 0x03, 0x04}));  // XStart, YStart
        // 10200 is 0x27D8 and 13216 is 0x33A0, each sent in four bytes.
        EXPECT_EQ(Slice(wire, 22, 8), (Bytes{0, 0, 0x27, 0xD8, 0, 0, 0x33, 0xA0}));   // Width, Length
        EXPECT_EQ(Slice(wire, 35, 2), (Bytes{0x00, 0x7F}));                           // HalftoneNum
        EXPECT_EQ(Slice(wire, 38, 2), (Bytes{0x01, 0x02}));                           // BitOrder
        EXPECT_EQ(Slice(wire, 42, 2), (Bytes{0x0A, 0x0B}));                           // wPaperLength
        // PixelNum carries the bytes per line, 7650 = 0x1DE2, and LineNum the low 16 bits of the
        // line count, 6608 = 0x19D0.
        EXPECT_EQ(Slice(wire, 53, 4), (Bytes{0x1D, 0xE2, 0x19, 0xD0}));               // PixelNum, LineNum
        EXPECT_EQ(Slice(wire, 59, 6), (Bytes{0x00, 0x64, 0x01, 0x64, 0x02, 0x64}));   // exposures
        // The last byte, 0x01, is the part of the line count above 16 bits; without it the engine
        // would see 6608 lines and not 72144.
        EXPECT_EQ(Slice(wire, 65, 4), (Bytes{0x90, 0, 0, 0x01}));                     // SetCapEx1 .. HiByteLineNum
        if (c.descriptorLength == 71) {
            // This is descriptor byte 65, which a 62-byte descriptor doesn't reach.
            EXPECT_EQ(wire[73], 128);                            // JPEG quality byte
            EXPECT_EQ(Slice(wire, 76, 2), (Bytes{0x11, 0x22}));  // the extension as the record holds it
        }

        const auto setup = EngineSetup();
        ASSERT_TRUE(setup.window.has_value());
        const sim::ScanWindow& w = *setup.window;
        EXPECT_EQ(w.generation, sim::ScanWindow::Generation::Classic);
        EXPECT_EQ(w.raw, wire);
        EXPECT_EQ(w.xResolution, 300);
        EXPECT_EQ(w.yResolution, 300);
        EXPECT_EQ(w.xStart, 84u);
        EXPECT_EQ(w.yStart, 0x01020304u);
        EXPECT_EQ(w.width, 10200u);
        EXPECT_EQ(w.length, 13216u);
        EXPECT_EQ(w.imageKind, sim::ImageKind::Colour);
        EXPECT_EQ(w.bitsPerPixel, 24);
        EXPECT_EQ(w.bytesPerLine, 7650u);
        // 7650 bytes at three bytes per pixel make 2550 pixels.
        EXPECT_EQ(w.pixelsPerLine, 2550u);
        EXPECT_EQ(w.lines, 6608u + 0x10000u);
        EXPECT_EQ(w.compression, sim::ImageCompression::JPEG);
        EXPECT_EQ(w.compressionArgument, 2);
        EXPECT_EQ(w.source, sim::WindowSource::FeederDuplex);
        EXPECT_EQ(w.halftone, 127);
        // The short descriptor ends before the quality byte, and the engine then reports 0.
        EXPECT_EQ(w.jpegQuality, c.descriptorLength == 71 ? 128 : 0);
    }
}

// Compares the data sent with a block built directly by BuildWindowDataNew, then checks the
// engine's reading of it. The second part matters because the first would not notice a mistake in
// the builder itself.
TEST_F(WindowOpsTest, SecondGenerationWindowIsTheBlockTheEngineParses)
{
    Bind(true);
    engine.m_bAbilityFlag7 = true;
    SetWindowData block = BlockOf(FeederWindow());
    block.Desc.Set(MFDenable, 0x18);
    // The flags must match the engine's own state, or the two blocks could differ although the
    // send is right.
    const WindowDataNew expected =
        BuildWindowDataNew(block.Desc, WindowDataNewFlags{.abilityFlag1 = false, .abilityFlag7 = true});

    ASSERT_TRUE(engine.SetWindowNew(block));

    const auto seen = Commands();
    ASSERT_EQ(seen.size(), 1u);
    // The length 96 stands in byte 10 of the 12-byte block.
    EXPECT_EQ(seen[0].block, (Bytes{0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96, 0}));
    EXPECT_EQ(seen[0].dataOut, Bytes(expected.bytes.begin(), expected.bytes.end()));
    // Given as a plain number, so this byte is checked independently of the builder.
    EXPECT_EQ(seen[0].dataOut[66], 0x80);  // double feed on with ability 7

    const auto setup = EngineSetup();
    ASSERT_TRUE(setup.window.has_value());
    const sim::ScanWindow& w = *setup.window;
    EXPECT_EQ(w.generation, sim::ScanWindow::Generation::Second);
    EXPECT_EQ(w.xResolution, 300);
    EXPECT_EQ(w.yResolution, 300);
    EXPECT_EQ(w.xStart, 84u);
    EXPECT_EQ(w.yStart, 0x01020304u);
    EXPECT_EQ(w.width, 10200u);
    EXPECT_EQ(w.length, 13216u);
    EXPECT_EQ(w.imageKind, sim::ImageKind::Colour);
    EXPECT_EQ(w.bitsPerPixel, 24);
    EXPECT_EQ(w.pixelsPerLine, 2550u);
    EXPECT_EQ(w.bytesPerLine, 7650u);
    EXPECT_EQ(w.lines, 6608u + 0x10000u);
    EXPECT_EQ(w.compression, sim::ImageCompression::JPEG);
    EXPECT_EQ(w.compressionArgument, 2);
    EXPECT_EQ(w.jpegQuality, 128);
    EXPECT_EQ(w.source, sim::WindowSource::FeederDuplex);
    // FeederWindow sets neither contrast nor brightness, so these 128s come from the template or
    // the conversion.
    EXPECT_EQ(w.contrast, 128);
    EXPECT_EQ(w.brightness, 128);
    EXPECT_EQ(w.threshold, 128);
    EXPECT_EQ(w.highlight, 255);
    EXPECT_TRUE(w.doubleFeedDetection);
    EXPECT_EQ(setup.windowsSet, 1u);
}

// Unlike the classic call, this one may change the caller's ADF byte, and it also sets the engine
// object's background check flag from the window.
TEST_F(WindowOpsTest, SecondGenerationWindowCleansDropOutInTheCallersBlockAndSetsTheBackgroundCheck)
{
    Bind(true);
    struct Case {
        std::uint8_t adf;
        std::uint8_t adfAfter;
        bool backgroundCheck;
        sim::WindowSource source;
    };
    // The bits concerned are 0x30. With both set they are removed, 0xB0 to 0x80 and 0x70 to 0x40;
    // with just 0x10 set, 0x90 stays. The background check is expected only for the flatbed case.
    const Case cases[] = {
        {0xB0, 0x80, false, sim::WindowSource::FeederDuplex},  // both drop-out bits: cleared
        {0x90, 0x90, false, sim::WindowSource::FeederDuplex},  // one bit: kept
        {0x70, 0x40, true, sim::WindowSource::Flatbed},        // not a feeder window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ADF 0x" << std::hex << int{c.adf});
        SetWindowData block = BlockOf(FeederWindow());
        block.Desc.Set(ADF, c.adf);
        SetWindowData expected = block;
        expected.Desc.Set(ADF, c.adfAfter);
        // Starts at the opposite of the expected value, so the check passes only if the call
        // really writes the flag.
        engine.m_bBackgroundCheck = !c.backgroundCheck;

        ASSERT_TRUE(engine.SetWindowNew(block));
        EXPECT_EQ(block, expected);
        EXPECT_EQ(engine.m_bBackgroundCheck, c.backgroundCheck);
        EXPECT_EQ(EngineSetup().window->source, c.source);
    }
}

// A good window goes first, so there is a known state that the refused one must not disturb.
TEST_F(WindowOpsTest, MalformedWindowIsRefusedAndTheLastWindowStays)
{
    Bind(false);
    ASSERT_TRUE(engine.SetWindow(BlockOf(FeederWindow())));
    // A header whose length disagrees with the transfer length (70 + 256).
    SetWindowData bad = BlockOf(FeederWindow(), 62 + 256);
    // A resolution other than the first window's 300 would give away a window that was taken after
    // all.
    bad.Desc.Set(XRes, 600);
    EXPECT_FALSE(engine.SetWindow(bad));
    EXPECT_EQ(engine.m_dwLastError, 12u);  // invalid field in parameter list
    EXPECT_EQ(EngineSetup().window->xResolution, 300);
    // The refused window isn't counted either.
    EXPECT_EQ(EngineSetup().windowsSet, 1u);
}

// Checks the plain command blocks and the engine's counters in the classic generation, then that
// the second generation's object position sends nothing.
TEST_F(WindowOpsTest, ScanStartsTheClassicScanAndObjectPositionOnlyInTheClassicGeneration)
{
    Bind(false);
    // A scan needs an image to make and a sheet in the feeder.
    sim::FeederControl feeder(device.Engine());
    sim::ImageJob job;
    job.format = {sim::LineKind::Gray, 16, 16};
    job.linesPerSide = 4;
    feeder.SetImageJob(job);
    feeder.LoadTestSheets(1);
    // The order matters for the checks below, which expect the scan as the first command and the
    // object position as the second.
    ASSERT_TRUE(engine.Scan());
    ASSERT_TRUE(engine.ObjectPosition());
    auto seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    // The scan command's only nonzero byte after the opcode is 0x80, in byte 5.
    EXPECT_EQ(seen[0].block, (Bytes{0x1B, 0, 0, 0, 0, 0x80, 0, 0, 0, 0}));
    EXPECT_EQ(seen[1].block, (Bytes{0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(EngineSetup().scanStarted);
    EXPECT_EQ(EngineSetup().scanStarts, 1u);
    EXPECT_EQ(EngineSetup().objectPositions, 1u);

    Bind(true);
    sim::CommandLog::Instance().Clear();
    // The call reports success although no command goes out; the one trace it leaves is a single
    // log line. Callers can't tell from the result that nothing was moved.
    EXPECT_TRUE(engine.ObjectPositionNew());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Lines(u"Function not supported"), 1u);
}

}  // namespace
}  // namespace scanops
