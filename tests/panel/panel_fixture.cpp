/*
 * Drives the panel requests of a driver object against the simulated device and turns presses and
 * polls into single calls. A press goes from RaiseEvent to the engine, ends the wait the button
 * thread has pending there, and lands in the latch that the polls read through DoControlCode. The
 * latch does not belong to a driver object, so it is cleared before each test. Inserted items are
 * merged whenever the driver asks for its supported document, so they can be added after the open.
 */
#include "tests/panel/panel_fixture.h"

#include <chrono>
#include <thread>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"

namespace paneltest {

void PanelDriver::InsertBefore(const std::u16string& anchor, const std::u16string& items)
{
    m_insertions.emplace_back(anchor, items);
}

BSTR PanelDriver::SupportedDocumentForPanel()
{
    BSTR base = sessiontest::TestDriver::SupportedDocumentForPanel();
    if (base == nullptr || m_insertions.empty()) return base;
    std::u16string text(base, SysStringLen(base));
    SysFreeString(base);
    // Insertions apply in order to the text already widened, and an anchor that is not found is
    // skipped. The search back to '<' finds the start of the anchor's tag, so the items become
    // siblings in front of it.
    for (const auto& [anchor, items] : m_insertions) {
        const std::size_t at = text.find(anchor);
        if (at == std::u16string::npos) continue;
        const std::size_t open = text.rfind(u'<', at);
        text.insert(open, items);
    }
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void PanelTest::SetUp()
{
    sessiontest::SessionTest::SetUp();
    ClearButtonLatch();
}

void PanelTest::TearDown()
{
    for (auto& driver : opened) {
        if (driver->Status() != 0) driver->CloseScanner();
    }
    opened.clear();
    sessiontest::SessionTest::TearDown();
}

std::unique_ptr<PanelDriver> PanelTest::OpenLocked()
{
    auto driver = std::make_unique<PanelDriver>(Path());
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a driver that
    // failed to open is still returned.
    EXPECT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    EXPECT_EQ(driver->Lock(1000), LLD_ERR_OK);
    return driver;
}

bool PanelTest::WaitUntil(const std::function<bool()>& pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool PanelTest::WaitForTheEventWait()
{
    return WaitUntil([&] { return device.Engine().PendingRequestCount() >= 1; }, 10000);
}

void PanelTest::RaiseEvent(BYTE flags, std::initializer_list<BYTE> buttons, BYTE function)
{
    sim::SimulatedDevice& engine = device.Engine();
    ASSERT_TRUE(WaitForTheEventWait());
    // Read before the event is raised: read afterwards, it could already include the thread's next
    // wait, and the check below would time out.
    const std::uint64_t before = engine.EventWaitsIssued();
    sim::DeviceEvent event{};
    // Flags 0xC0 with two buttons give 0xC2. The numbers start at byte 1 and the function sits at
    // byte 6, which leaves room for five.
    event[0] = static_cast<std::uint8_t>(flags | buttons.size());
    std::size_t i = 1;
    for (BYTE b : buttons) event[i++] = b;
    event[6] = function;
    engine.RaiseEvent(event);
    ASSERT_TRUE(WaitUntil([&] { return engine.EventWaitsIssued() > before; }, 10000));
}

std::u16string PanelTest::PollButtons(PanelDriver& driver, DWORD& result)
{
    BSTR out = nullptr;
    result = driver.DoControlCode(PYRLLD_CC_POLL_BUTTONS, nullptr, &out, nullptr, 0, nullptr, nullptr);
    std::u16string text = out != nullptr ? std::u16string(out, SysStringLen(out)) : std::u16string();
    if (out != nullptr) SysFreeString(out);
    return text;
}

DWORD PanelTest::PollButton(PanelDriver& driver, const std::u16string& xpath, DWORD& state)
{
    state = 0xDEAD;
    // Output the driver leaves untouched reads back as 0xAAAAAAAA and cannot pass for state 0.
    BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    size_t size = sizeof out;
    const DWORD result = driver.DoControlCode(PYRLLD_CC_POLL_BUTTON, xpath.c_str(), nullptr, nullptr, 0, out, &size);
    state = static_cast<DWORD>(out[0]) | static_cast<DWORD>(out[1]) << 8 | static_cast<DWORD>(out[2]) << 16 |
            static_cast<DWORD>(out[3]) << 24;
    return result;
}

}  // namespace paneltest
