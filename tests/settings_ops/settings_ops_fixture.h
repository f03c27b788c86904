#pragma once

// The information and settings requests of an open J82 driver object, made
// through its control-code dispatch against a simulated scanner: the
// documents they answer, the scanner's NVRAM as the engine holds it, the
// timer sends it received, the wake-up event and a semaphore holder that
// stands for another process.
#include <optional>
#include <string>

#include "sim/commands/nvram_image.h"
#include "tests/common/session/session_fixture.h"

namespace settingsopstest {

using sessiontest::TestDriver;

struct Answer {
    DWORD result = 0;
    std::optional<std::u16string> xml;  // none: the request left the string null
};

class SettingsOpsTest : public sessiontest::SessionTest {
protected:
    explicit SettingsOpsTest(sim::ModelProfile profile = sim::J82Profile())
        : sessiontest::SessionTest(sim::DefaultCommandTable(), std::move(profile))
    {
    }
    void TearDown() override;

    // A driver object opened on the device (its wake-up signal taken).
    std::unique_ptr<TestDriver> OpenDriver(bool secondGeneration = true);
    Answer Request(TestDriver& driver, DWORD code, const WCHAR* xmlIn = nullptr);

    // The engine's NVRAM (wire form) and a change of it.
    sim::NVRAMBlock EngineNVRAM() const;
    void SetEngineCounter(std::size_t offset, std::uint32_t value);
    std::uint16_t EngineWord(std::size_t offset) const;

    // Commands the engine received since the command log was last cleared.
    size_t CommandCount() const;
    // Takes the wake-up event's signal: true when it was set.
    bool TakeWakeup();
    // Reserves the device semaphore as another process would.
    void HoldScannerElsewhere();
    void ReleaseScannerElsewhere();

    // The current document with a timeout changed (or, with a null value,
    // removed).
    // The document without the OverScan marks that every accepted set of
    // settings gives the frame values.
    static std::u16string WithoutOverScanMarks(const std::u16string& document);
    static std::u16string WithTimeout(const std::u16string& current, const char16_t* name, const char16_t* value);

private:
    HANDLE m_wakeup = nullptr;
    HANDLE m_held = nullptr;
};

}  // namespace settingsopstest
