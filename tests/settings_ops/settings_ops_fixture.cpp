/*
 * Gives the tests two views of one simulated scanner: requests go through the driver's
 * DoControlCode, while the engine's NVRAM and command log are read directly, so an answer can be
 * compared with what the scanner really holds. The wake-up event and the held semaphore are
 * handles kept between calls and closed at the latest in TearDown. The document helpers parse a
 * text, edit it and write it out again.
 */
#include "tests/settings_ops/settings_ops_fixture.h"

#include "driver/api/lld_result_codes.h"
#include "platform/sync/sync.h"
#include "sim/engine/big_endian.h"
#include "support/xml/msxml6_store_bstr.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace settingsopstest {

void SettingsOpsTest::TearDown()
{
    // A test that stopped early may still hold the semaphore, so it is given back before the base
    // class tears down.
    ReleaseScannerElsewhere();
    if (m_wakeup != nullptr) CloseHandle(m_wakeup);
    sessiontest::SessionTest::TearDown();
}

std::unique_ptr<TestDriver> SettingsOpsTest::OpenDriver(bool secondGeneration)
{
    auto driver = NewDriver(secondGeneration);
    EXPECT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    TakeWakeup();
    sim::CommandLog::Instance().Clear();
    return driver;
}

Answer SettingsOpsTest::Request(TestDriver& driver, DWORD code, const WCHAR* xmlIn)
{
    BSTR out = nullptr;
    Answer answer;
    answer.result = driver.DoControlCode(code, xmlIn, &out, nullptr, 0, nullptr, nullptr);
    if (out != nullptr) answer.xml = std::u16string(out);
    // SysFreeString accepts null, so a request without a string needs no branch.
    SysFreeString(out);
    return answer;
}

sim::NVRAMBlock SettingsOpsTest::EngineNVRAM() const
{
    return sim::CurrentNVRAM(device.Engine().State(), device.Engine().Profile());
}

void SettingsOpsTest::SetEngineCounter(std::size_t offset, std::uint32_t value)
{
    const sim::ModelProfile profile = device.Engine().Profile();
    device.Engine().ChangeState(
        [&](sim::EngineState& state) { sim::StoreBE32(sim::WritableNVRAM(state, profile), offset, value); });
}

std::uint16_t SettingsOpsTest::EngineWord(std::size_t offset) const { return sim::LoadBE16(EngineNVRAM(), offset); }

size_t SettingsOpsTest::CommandCount() const
{
    size_t n = 0;
    for (const auto& e : SimLog()) {
        if (e.phase == sim::LogPhase::Command) ++n;
    }
    return n;
}

bool SettingsOpsTest::TakeWakeup()
{
    if (m_wakeup == nullptr) {
        // Opened on first need and then kept; while the event does not exist, the answer is false
        // and the next call tries again.
        m_wakeup = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\J82LLD_WakeupTransactionStravo J82 Scanner");
        if (m_wakeup == nullptr) return false;
    }
    return WaitForSingleObject(m_wakeup, 0) == WAIT_OBJECT_0;
}

void SettingsOpsTest::HoldScannerElsewhere()
{
    ASSERT_EQ(m_held, nullptr);
    m_held = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, SemaphoreName().c_str());
    ASSERT_NE(m_held, nullptr);
    // A zero wait fails at once if the semaphore is already taken.
    ASSERT_EQ(WaitForSingleObject(m_held, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

void SettingsOpsTest::ReleaseScannerElsewhere()
{
    // TearDown calls this again after a test has released, and a second release must not raise the
    // count.
    if (m_held == nullptr) return;
    ReleaseSemaphore(m_held, 1, nullptr);
    CloseHandle(m_held);
    m_held = nullptr;
}

std::u16string SettingsOpsTest::WithTimeout(const std::u16string& current, const char16_t* name, const char16_t* value)
{
    MSXML6StoreBSTR store;
    EXPECT_TRUE(store.ParseXML(current.c_str()));
    const std::u16string element = std::u16string(u"//HardwareSettings/") + name;
    if (value == nullptr) {
        EXPECT_TRUE(j82test::DeleteFirst(store, element));
    } else {
        EXPECT_TRUE(j82test::SetText(store, element + u"/Range/Value", value));
    }
    std::u16string text;
    EXPECT_TRUE(ReadDocumentXml(store, text));
    return text;
}

// Each pass strips the mark from the node found, which then no longer matches, so the loop ends.
std::u16string SettingsOpsTest::WithoutOverScanMarks(const std::u16string& document)
{
    MSXML6StoreBSTR store;
    EXPECT_TRUE(store.ParseXML(document.c_str()));
    while (store.SetContext(u"//Frame/*[@OverScan]")) EXPECT_TRUE(store.RemoveAttribute(u"OverScan"));
    std::u16string text;
    EXPECT_TRUE(ReadDocumentXml(store, text));
    return text;
}

}  // namespace settingsopstest
