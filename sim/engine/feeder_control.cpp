/*
 * Lets a test change and read the engine's state through the device's ChangeState, with results
 * carried out of the lambdas in captured locals. Sheets queue at the back and the image engine
 * feeds from the front, so position 0 is the next sheet. A page already started keeps its own job
 * and finished images, so later settings reach only the pages after it.
 */
#include "sim/engine/feeder_control.h"

namespace sim {

std::uint16_t FeederControl::Load(Sheet sheet)
{
    std::uint16_t number = 0;
    m_device.ChangeState([&](EngineState& state) {
        // Number 0 stands for "none given". A given number moves the counter too: after sheet 7
        // the next unnumbered one is 8.
        if (sheet.number == 0) sheet.number = state.feeder.nextNumber;
        number = sheet.number;
        state.feeder.nextNumber = static_cast<std::uint16_t>(number + 1);
        state.feeder.sheets.push_back(std::move(sheet));
    });
    return number;
}

std::uint16_t FeederControl::LoadTestSheets(std::size_t count)
{
    std::uint16_t first = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // These sheets carry no content of their own, so the image engine makes each one's test
        // pages from its number. Each Load is a separate state change.
        const std::uint16_t n = Load(Sheet{});
        if (i == 0) first = n;
    }
    return first;
}

std::uint16_t FeederControl::LoadRepeatedTestSheets(std::size_t count)
{
    std::uint16_t first = 0;
    m_device.ChangeState([&](EngineState& state) {
        first = state.feeder.nextNumber;
        // Made once from the first number and shared by all the sheets, so sheet 3 of a run from 1
        // still shows the pages of sheet 1.
        const auto front = TestPage(first, SheetSide::Front);
        const auto back = TestPage(first, SheetSide::Back);
        for (std::size_t i = 0; i < count; ++i) {
            Sheet sheet;
            sheet.number = state.feeder.nextNumber;
            sheet.front = front;
            sheet.back = back;
            state.feeder.nextNumber = static_cast<std::uint16_t>(sheet.number + 1);
            state.feeder.sheets.push_back(std::move(sheet));
        }
    });
    return first;
}

bool FeederControl::ArmFault(std::size_t position, const SheetFault& fault)
{
    bool armed = false;
    m_device.ChangeState([&](EngineState& state) {
        // With three sheets loaded, positions 0 to 2 are accepted; a new fault replaces the one
        // the sheet had.
        if (position >= state.feeder.sheets.size()) return;
        state.feeder.sheets[position].fault = fault;
        armed = true;
    });
    return armed;
}

void FeederControl::Empty()
{
    m_device.ChangeState([](EngineState& state) { state.feeder.sheets.clear(); });
}

std::size_t FeederControl::SheetsLeft()
{
    std::size_t n = 0;
    m_device.ChangeState([&](EngineState& state) { n = state.feeder.sheets.size(); });
    return n;
}

std::uint8_t FeederControl::MediaStatus()
{
    std::uint8_t status = 0;
    m_device.ChangeState([&](EngineState& state) { status = MediaStatusByte(state.feeder); });
    return status;
}

void FeederControl::SetLampStatus(std::uint8_t status)
{
    m_device.ChangeState([&](EngineState& state) { state.scanSetup.lamp.faultStatus = status; });
}

std::uint8_t FeederControl::LampStatus()
{
    // Stays 1 until a lamp status has been set.
    std::uint8_t status = 1;
    m_device.ChangeState([&](EngineState& state) {
        if (state.scanSetup.lamp.faultStatus) status = *state.scanSetup.lamp.faultStatus;
    });
    return status;
}

void FeederControl::SetImageJob(std::optional<ImageJob> job)
{
    m_device.ChangeState([&](EngineState& state) { state.image.job = std::move(job); });
}

void FeederControl::SetExifVariant(const ExifVariant& variant)
{
    m_device.ChangeState([&](EngineState& state) { state.image.exif = variant; });
}

std::uint32_t FeederControl::PagesDone()
{
    std::uint32_t n = 0;
    // Background lines, and pages ended by a fault or a cancel, are not counted.
    m_device.ChangeState([&](EngineState& state) { n = state.image.pagesDone; });
    return n;
}

bool FeederControl::PageInProgress()
{
    bool active = false;
    // Also true during a background line, which has no sheet.
    m_device.ChangeState([&](EngineState& state) { active = state.image.page.has_value(); });
    return active;
}

}  // namespace sim
