/*
 * Sets up the simulated scanner for the scan operation tests and turns its log back into commands.
 * The constructor registers a handler for image reads that shares one ImageAnswer with the
 * fixture, so a test can change the answer after the engine exists. FeederWindow and BlockOf build
 * the window a test sends, and Commands() then shows what reached the engine.
 */
#include "tests/scan_ops/scan_ops_fixture.h"

#include "driver/device/engine_opcodes.h"

namespace scanops {

namespace {

sim::CommandTable ScanOpsCommands(std::shared_ptr<ImageAnswer> image)
{
    sim::CommandTable table = linktest::LinkCommands();
    table.DataTypes().RegisterRead(AVDT_IMAGE_DATA, [image](sim::CommandContext&, const sim::DataTransfer&) {
        // With a sense set, the bytes still go out before the check condition, so a read can
        // deliver data and fail at once.
        if (image->sense) return sim::CommandResult::InThenCheck(image->data, *image->sense);
        return sim::CommandResult::In(image->data);
    });
    return table;
}

}  // namespace

// ImageAnswerHolder is the first base, so image exists before it is passed to EngineTest here.
ScanOpsTest::ScanOpsTest() : linktest::EngineTest("scanner0", sim::J82Profile(), ScanOpsCommands(image)) {}

std::vector<SeenCommand> ScanOpsTest::Commands() const
{
    std::vector<SeenCommand> seen;
    for (const sim::LogEntry& e : SimLog()) {
        // Entries with a nonzero error are left out.
        if (e.phase == sim::LogPhase::Command && e.error == 0) seen.push_back(SeenCommand{e.bytes, {}});
        // Data joins the last command kept, in pieces if need be; data before the first command is
        // dropped.
        if (e.phase == sim::LogPhase::DataOut && !seen.empty()) {
            seen.back().dataOut.insert(seen.back().dataOut.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    return seen;
}

WindowDescriptor FeederWindow()
{
    using namespace WindowField;
    WindowDescriptor w = WindowTemplate(29);
    w.Set(XRes, 300);
    w.Set(YRes, 300);
    w.Set(XStart, 84);
    w.Set(YStart, 0x01020304);
    w.Set(Width, 10200);
    w.Set(Length, 13216);
    w.Set(Threshold, 128);
    w.Set(ImageComp, WindowValue::kColour);
    w.Set(BitsPerChannel, 8);
    w.Set(HalftoneNum, 127);
    w.Set(RIF, 3);
    w.Set(BitOrder, 0x0102);
    w.Set(CompressType, WindowValue::kJPEG);
    w.Set(CompressArg, 2);
    w.Set(wPaperLength, 0x0A0B);
    w.Set(ADF, 0xE0);
    w.Set(Highlight, 255);
    w.Set(RExposure, 100);
    w.Set(GExposure, 0x0164);
    w.Set(BExposure, 0x0264);
    w.Set(SetCapEx1, 0x90);
    SetBytesPerLine(w, 7650);
    // The count exceeds 16 bits on purpose, so its high part has to travel apart from LineNum.
    SetLineCount(w, 6608 + 0x10000);
    w.Set(MFDenable, 0x08);
    w.Set(JPEGQuality, 128);
    w.Set(ByteField{68}, 0x11);
    w.Set(ByteField{69}, 0x22);
    return w;
}

SetWindowData BlockOf(const WindowDescriptor& window, std::uint16_t descriptorLength)
{
    return MakeSetWindowData(window, descriptorLength);
}

sim::SenseData ImageEndSense(std::uint8_t ascq, std::uint32_t information)
{
    sim::SenseData sense;
    sense.senseKey = sim::kSenseMediumError;
    sense.asc = 0x80;
    sense.ascq = ascq;
    sense.information = information;
    sense.pageValue1 = 0x123456;
    sense.pageValue2 = 0x00ABCD;
    sense.pageValue3 = 0x89ABCDEF;
    return sense;
}

}  // namespace scanops
