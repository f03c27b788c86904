#pragma once

// Driver objects opened against the simulated J82 for the panel requests:
// the button thread runs on the simulator's device-event wait, and the
// supported document the requests look in can be widened with test items.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "tests/common/session/session_fixture.h"

namespace paneltest {

class PanelDriver : public sessiontest::TestDriver {
public:
    explicit PanelDriver(const std::u16string& path, bool secondGeneration = true)
        : sessiontest::TestDriver(path, secondGeneration)
    {
    }
    // Items put in front of the element whose opening tag holds `anchor`.
    void InsertBefore(const std::u16string& anchor, const std::u16string& items);
    BYTE DFDState() const { return m_byDFDButtonState; }
    bool SendsNewCommands() const { return m_EngineScanner.m_bNewCommandSet; }

protected:
    BSTR SupportedDocumentForPanel() override;

private:
    std::vector<std::pair<std::u16string, std::u16string>> m_insertions;
};

class PanelTest : public sessiontest::SessionTest {
protected:
    using sessiontest::SessionTest::SessionTest;
    PanelTest() = default;
    void SetUp() override;
    void TearDown() override;

    // Opened and locked (status 2) with its button thread running.
    std::unique_ptr<PanelDriver> OpenLocked();
    // The device event of a press: byte 0 = flags | count, the numbers, the
    // event function at byte 6. Returns once the button thread has taken it
    // and waits again.
    void RaiseEvent(BYTE flags, std::initializer_list<BYTE> buttons, BYTE function);
    std::u16string PollButtons(PanelDriver& driver, DWORD& result);
    DWORD PollButton(PanelDriver& driver, const std::u16string& xpath, DWORD& state);
    // Real time: waits up to ms for pred.
    static bool WaitUntil(const std::function<bool()>& pred, int ms);
    // Real time: waits up to 10 s until the button thread's event wait is
    // pending at the engine. Not the engine's own wait: that one runs on the
    // platform clock, which this fixture runs at a tenth, and a loaded
    // machine takes longer than a second to schedule the thread.
    bool WaitForTheEventWait();

    // The clock at a tenth: the button thread's back-off of 100 ms lasts
    // 10 ms (the thread wait stays at its real length, see TestDriver, and
    // the indicator requests' 500 ms short timeout keeps the session's
    // device wait floor: 500 ms of real time).
    j82test::ScopedTimeScale panelScale{0.1};
    std::vector<std::unique_ptr<PanelDriver>> opened;
};

}  // namespace paneltest
