// The example client's maintenance commands, run as the real program
// against a simulated J82 served by this process: what reaches the scanner,
// what the person is shown, and the command lines refused before anything
// is sent.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "driver/device/scanner_error_codes.h"
#include "driver/device/scanner_error_text.h"
#include "driver/firmware/firmware_trailer.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "sim/commands/nvram_image.h"
#include "sim/installed_device.h"
#include "tests/scan_client/client_program.h"

namespace scanclienttest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The commands run as separate processes against the one simulated scanner held here, so a test
// can check a command from both ends: its exit code and printed text on one side, the engine's
// state on the other. Helpers either start a client, read the engine or raise device events for a
// client that is already running.
class MaintenanceCommands : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no client is started against a
    // scanner that did not come up.
    void SetUp() override { ASSERT_EQ(device.Status(), 0u); }

    // Returned by value, so it is a snapshot: call it again after a client has run rather than
    // keeping an earlier result.
    sim::EngineState Engine() const { return device.Engine().State(); }
    // Reads the field from the engine's side, past the client, as four bytes with the highest
    // first: 00 00 01 02 gives 258. The offset must leave three more bytes in the block.
    std::uint32_t NVRAMField(std::size_t offset) const
    {
        const sim::NVRAMBlock block = sim::CurrentNVRAM(Engine(), device.Engine().Profile());
        return static_cast<std::uint32_t>(block[offset]) << 24 | static_cast<std::uint32_t>(block[offset + 1]) << 16 |
               static_cast<std::uint32_t>(block[offset + 2]) << 8 | block[offset + 3];
    }
    // The counters command's lines as name and value.
    std::map<std::string, long> Counters()
    {
        const ClientRun run = RunClient({"counters"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::map<std::string, long> counters;
        // Pairs are split at white space, so reading stops at the first name that is not followed
        // by a number. A counter missing for that reason shows up as an exception from at() in the
        // caller.
        std::istringstream lines(run.out);
        std::string name;
        long value = 0;
        while (lines >> name >> value) counters[name] = value;
        return counters;
    }
    // Waits until the client's button thread waits for a device event.
    void WaitForTheButtonThread()
    {
        // Has to come before Press, so that the client is already listening when the event is
        // raised. The deadline keeps a client that never opens the scanner from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (device.Engine().EventWaitsIssued() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A fatal failure here leaves only this helper; the calling test still goes on to its
        // Press.
        ASSERT_GT(device.Engine().EventWaitsIssued(), 0u);
    }
    void Press(std::initializer_list<std::uint8_t> buttons, bool longPress, std::uint8_t function)
    {
        sim::DeviceEvent event{};
        // Bit 7 is set in each event, bit 6 marks a long press and the low bits hold the number of
        // buttons. Press({2}, true, 5) gives 0xC1 here, 2 in byte 1 and 5 in byte 6.
        event[0] = static_cast<std::uint8_t>(0x80 | (longPress ? 0x40 : 0) | buttons.size());
        // The buttons fill the bytes from 1 on and unused ones stay zero. There is room for five,
        // since byte 6 is then written with the function.
        std::size_t i = 1;
        for (const std::uint8_t b : buttons) event[i++] = b;
        event[6] = function;
        device.Engine().RaiseEvent(event);
    }

    // Each test has its own fixture object and so its own scanner, which is why the tests can
    // expect exact totals such as one calibration start.
    sim::InstalledDevice device;
};

TEST_F(MaintenanceCommands, CountersShowTheNVRAMAndAResetWritesItsField)
{
    struct Case {
        const char* counter;
        std::size_t field;  // the NVRAM field the reset writes
    };
    const Case cases[] = {
        {"ADFJamCount", sim::nvram_offset::kJamCount},
        // The roller-cleaning counter is reset by storing the ADF count as
        // the flatbed count.
        {"ClearRollerScanCount", sim::nvram_offset::kFlatbedScanCount},
    };
    const std::map<std::string, long> before = Counters();
    ASSERT_EQ(before.at("ADFJamCount"), 3);  // the simulated scanner's
    // Were the two equal, storing the ADF count as the flatbed count would change nothing, and the
    // field check below would pass without any write.
    ASSERT_NE(before.at("ADFCount"), before.at("FlatbedScanCount"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        const ClientRun reset = RunClient({"reset-counter", "--counter", c.counter});
        ASSERT_EQ(reset.exitCode, 0) << reset.err;
        EXPECT_EQ(reset.out, std::string(c.counter) + " reset to 0\n");
        // The count comes from before the first reset, which is valid because resetting the jam
        // counter must not touch it.
        const long expected = std::string(c.counter) == "ClearRollerScanCount" ? before.at("ADFCount") : 0;
        EXPECT_EQ(NVRAMField(c.field), static_cast<std::uint32_t>(expected));
        // A second client reads the counter back, so the value shown is checked as well as the raw
        // field.
        EXPECT_EQ(Counters().at(c.counter), 0);
    }
    // Nothing else of the block moved.
    const std::map<std::string, long> after = Counters();
    EXPECT_EQ(after.at("ADFMultifeedCount"), before.at("ADFMultifeedCount"));
    EXPECT_EQ(after.at("RollerScanCount"), before.at("RollerScanCount"));
}

TEST_F(MaintenanceCommands, CalibrationProgressRisesToOneHundred)
{
    // Each step's second lasts 100 ms: several polls see it.
    const ClientRun run = RunClient({"calibrate"}, 0.1);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<int> progress;
    std::istringstream lines(run.out);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        int percent = 0;
        // The result is 1 as soon as the number is read, and other lines, such as the closing
        // message, add nothing to the list. The last line is kept whatever it says.
        if (std::sscanf(line.c_str(), "progress %d%%", &percent) == 1) progress.push_back(percent);
        last = line;
    }
    // Fatal because the check of the last but one entry below needs two of them.
    ASSERT_GE(progress.size(), 2u) << run.out;
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]) << run.out;
    // A run showing only 0 and 100 fails here, while 0, 50, 100 would pass.
    EXPECT_GT(progress[progress.size() - 2], 0) << "no progress shown while it ran: " << run.out;
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(last, "calibration complete");
    EXPECT_EQ(Engine().calibration.starts, 1u);
    EXPECT_EQ(Engine().calibration.polls, 3u);  // every step of the simulated scanner
}

TEST_F(MaintenanceCommands, AFailedCalibrationEndsWithTheScannerError)
{
    // The failure is set before the client starts, so the calibration's start already meets it.
    device.Engine().ChangeState([](sim::EngineState& s) {
        sim::SenseData lamp;
        lamp.senseKey = 4;  // hardware error: lamp failure
        lamp.asc = 0x60;
        s.calibration.startFailure = lamp;
    });
    const ClientRun run = RunClient({"calibrate"}, 0.05);
    EXPECT_EQ(run.exitCode, 1);
    // The expected line is built from the driver's own code and text, so it follows a change to
    // either. The newline at its end makes sure that nothing is printed after the text.
    EXPECT_NE(run.err.find("j82-scan: the calibration failed: " + std::to_string(SCANERR_LAMP_FAILURE) + ": " +
                           platform::Utf16ToUtf8(GetErrorText(SCANERR_LAMP_FAILURE)) + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("progress 100%"), std::string::npos);
}

Bytes FirmwareImage(const char* text, std::size_t size)
{
    // Bytes 0 to 7 are 0x21 to 0x28, the text starts at byte 8 without a terminator, and the rest
    // stays 0x5A. The size must be at least 8 plus the text's length: "master firmware" needs 23,
    // so the 32-byte image below still holds it.
    Bytes image(size, 0x5A);
    for (std::size_t i = 0; i < 8; ++i) image[i] = static_cast<std::uint8_t>(0x21 + i);
    for (std::size_t i = 0; text[i] != 0; ++i) image[8 + i] = static_cast<std::uint8_t>(text[i]);
    return image;
}

std::string WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = platform::SystemRoot() + "/" + name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a client opens it. With no bytes the file is still created, which the empty-file case relies
    // on.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST_F(MaintenanceCommands, FirmwareFromAFileLandsInTheFlashWithItsTrailer)
{
    const Bytes image = FirmwareImage("master firmware", 1000);
    const std::string path = WriteFile("update.bin", image);
    const ClientRun run = RunClient({"update-firmware", "--file", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "firmware of 1000 bytes written from " + path + "\n");
    // Worked out over the image alone, before it is appended; the flash must then hold the 1000
    // bytes followed directly by this trailer.
    const auto trailer = FirmwareTrailerOf(image);
    ASSERT_TRUE(trailer);
    Bytes flashed = image;
    flashed.insert(flashed.end(), trailer->begin(), trailer->end());
    EXPECT_EQ(Engine().flash.image, flashed);
    EXPECT_EQ(Engine().flash.sends, 2u);
}

TEST_F(MaintenanceCommands, FirmwareTheDriverRefusesIsNotFlashed)
{
    struct Case {
        std::string file;
        const char* error;
    };
    // The files are written while this table is being built, before the first client runs. The
    // short image has the same text as the accepted one and differs only in size; the last path is
    // never written, so reading it fails.
    const Case cases[] = {
        // Said to be no image first, then the driver's code.
        {WriteFile("wrong-id.bin", FirmwareImage("slave firmware", 1000)),
         "wrong-id.bin is not a J82 firmware image; the driver refused it: 32774: "},
        {WriteFile("short.bin", FirmwareImage("master firmware", 32)), "j82-scan: the firmware update failed: 32774: "},
        {WriteFile("empty.bin", {}), " is empty"},
        {platform::SystemRoot() + "/missing.bin", "j82-scan: cannot read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ClientRun run = RunClient({"update-firmware", "--file", c.file});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // Checked once after the loop, as the same scanner served all the cases.
    EXPECT_EQ(Engine().flash.sends, 0u);
}

TEST_F(MaintenanceCommands, WatchPrintsEachPressUntilItsCount)
{
    // Started without waiting for its end, because the presses have to be raised while it runs.
    ClientProgram watch({"watch-buttons", "--count", "2"});
    WaitForTheButtonThread();
    Press({2}, true, 5);
    // Reading this line also sets the order: the second press is raised only after the first has
    // been taken and printed.
    EXPECT_EQ(watch.Line(), "button 2 long (function 5)");
    // A later event, after the first was polled, is a press of its own.
    Press({3}, false, 7);
    EXPECT_EQ(watch.Line(), "button 3 short (function 7)");
    EXPECT_EQ(watch.Wait(), 0) << watch.Errors();
    EXPECT_EQ(watch.RestOfOutput(), "");
}

TEST_F(MaintenanceCommands, WatchEndsOnCtrlCOrAfterItsSecondsAndLeavesTheScannerFree)
{
    ClientProgram watch({"watch-buttons"});
    WaitForTheButtonThread();
    Press({2}, false, 1);
    // The printed line shows that the client is watching before it gets the signal.
    EXPECT_EQ(watch.Line(), "button 2 short (function 1)");
    watch.Signal(SIGINT);
    // Exit code 0 means the client handled the signal and ended by itself.
    EXPECT_EQ(watch.Wait(), 0) << watch.Errors();
    EXPECT_NE(watch.Errors().find("stopped"), std::string::npos) << watch.Errors();

    // The scanner was unlocked: the next watch locks it, sees no press and
    // ends on its time.
    const auto start = std::chrono::steady_clock::now();
    const ClientRun timed = RunClient({"watch-buttons", "--seconds", "1"});
    EXPECT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_EQ(timed.out, "");
    // Only a lower bound: the time includes starting the program, so an upper one would depend on
    // the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(MaintenanceCommands, CommandLinesItCannotTakeAreRefusedBeforeTheScannerIsTouched)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // ADFCount is shown by the counters command but cannot be reset. The name with a bar must be
    // refused whole although it begins with a valid one, and "1x" must not be read as 1.
    const Case cases[] = {
        {{"reset-counter"}, "reset-counter needs --counter NAME"},
        {{"reset-counter", "--counter", "ADFCount"}, "no counter ADFCount to reset; the counters are PadScanCount"},
        {{"reset-counter", "--counter", "ADFJamCount|/PYRScanner/PadScanCount"}, "no counter ADFJamCount|"},
        {{"update-firmware"}, "update-firmware needs --file PATH"},
        {{"watch-buttons", "--count", "0"}, "--count is a number of presses from 1"},
        {{"watch-buttons", "--count", "-3"}, "--count is a number of presses from 1"},
        {{"watch-buttons", "--seconds", "1x"}, "--seconds is a number of seconds from 1"},
        {{"calibrate", "--count", "2"}, "calibrate takes no --count"},
        {{"counters", "--file", "x"}, "counters takes no --file"},
        {{"counters", "--device"}, "--device needs a value"},
        {{"recalibrate"}, "no command recalibrate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ClientRun run = RunClient(c.args);
        // A refused command line gives 2, which sets it apart from the 1 of a command that was
        // tried and failed.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(Engine().nvram.written);
    EXPECT_EQ(Engine().flash.sends, 0u);
    EXPECT_EQ(Engine().calibration.starts, 0u);
    EXPECT_EQ(device.Engine().EventWaitsIssued(), 0u);  // no scanner was opened

    // Each command's help shows how it is written.
    for (const char* line : {"j82-scan counters", "j82-scan calibrate", "j82-scan reset-counter --counter NAME",
                             "j82-scan update-firmware --file PATH", "j82-scan watch-buttons [--count N]"}) {
        // The command starts at index 9, after "j82-scan ". For reset-counter the next space is at
        // 22, giving 13 characters; for counters there is none, and substr cuts the huge length to
        // the end of the string.
        const std::string command = std::string(line).substr(9, std::string(line).find(' ', 9) - 9);
        const ClientRun help = RunClient({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace scanclienttest
