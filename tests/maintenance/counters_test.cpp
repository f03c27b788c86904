// Counter resets against the simulated J82: the field each counter name
// sets in the NVRAM block the scanner receives, the information document
// that follows, and the refusals that leave the scanner's block alone.
#include <optional>

#include "sim/engine/faults.h"

#include "driver/api/lld_result_codes.h"
#include "support/utilities/format_utils.h"
#include "tests/maintenance/maintenance_fixture.h"

namespace maintenancetest {
namespace {

// Reads four bytes with the highest first: 00 00 1D 4C gives 7500. The casts come before the
// shifts because a byte promoted to int could overflow when shifted by 24. The last byte read is
// at + 3, so at may be at most 163, which is where CleanCounter lies.
std::uint32_t LoadBE32(const std::array<std::uint8_t, 167>& block, std::size_t at)
{
    return (static_cast<std::uint32_t>(block[at]) << 24) | (static_cast<std::uint32_t>(block[at + 1]) << 16) |
           (static_cast<std::uint32_t>(block[at + 2]) << 8) | block[at + 3];
}

// The driver takes the value with the lowest byte first, the reverse of the order in the scanner's
// block. The size is passed as given, so a test can understate it.
DWORD Reset(MaintenanceDriver& driver, const char16_t* counter, DWORD value, size_t size = 4)
{
    const BYTE in[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                        static_cast<BYTE>(value >> 24)};
    return driver.ResetScannerCounter(in, size, counter);
}

// Returns the document as a string and frees the BSTR; a null document gives an empty string.
std::u16string InfoDocument(MaintenanceDriver& driver)
{
    BSTR doc = nullptr;
    EXPECT_EQ(driver.GetScannerInfoString(&doc), LLD_ERR_OK);
    std::u16string text = doc != nullptr ? doc : u"";
    if (doc != nullptr) SysFreeString(doc);
    return text;
}

using Counters = MaintenanceTest;

TEST_F(Counters, EachNameSetsItsFieldOfTheBlockTheScannerReceives)
{
    // The path selects the counter, and the offset is where its four bytes start in the 167-byte
    // block.
    struct Case {
        const char16_t* path;
        std::size_t offset;
        const char16_t* element;  // as the next information document shows it
    };
    const Case cases[] = {
        {u"/PYRScanner/PadScanCount", 0, u"<PadScanCount>"},
        {u"/PYRScanner/RollerScanCount", 73, u"<RollerScanCount>"},
        {u"/PYRScanner/ADFSimplexCount", 4, u"<ADFSimplexCount>"},
        {u"/PYRScanner/ADFDuplexCount", 8, u"<ADFDuplexCount>"},
        {u"/PYRScanner/ADFMultifeedCount", 77, u"<ADFMultifeedCount>"},
        {u"/PYRScanner/ADFJamCount", 81, u"<ADFJamCount>"},
        {u"/PYRScanner/FlatbedScanCount", 12, u"<FlatbedScanCount>"},
        {u"/PYRScanner/ReverseRollerCount", 128, u"<ReverseRollerCount>"},
        {u"/PYRScanner/PickupRollerCount", 132, u"<PickupRollerCount>"},
        {u"/PYRScanner/FrictionRollerCount", 154, u"<FrictionRollerCount>"},
        {u"/PYRScanner/CleanCounter", 163, u"<CleanCounter>"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    DWORD value = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        // The values run from 12 to 22, one for each row, so a number written to the wrong field
        // cannot pass for the expected one.
        ++value;
        // This is empty until the scanner has received a block, so the first case has nothing to
        // compare with and skips the byte check below.
        const auto before = Engine().nvram.written;
        ASSERT_EQ(Reset(*driver, c.path, value), LLD_ERR_OK);
        const auto written = Engine().nvram.written;
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(LoadBE32(*written, c.offset), value);
        // Nothing else of the block changes.
        if (before) {
            for (std::size_t i = 0; i < written->size(); ++i) {
                // Some fields adjoin, such as RollerScanCount at 73 to 76 and ADFMultifeedCount
                // from 77, so a write that is one byte too wide would show up here.
                if (i < c.offset || i >= c.offset + 4) {
                    EXPECT_EQ((*written)[i], (*before)[i]) << i;
                }
            }
        }
        const std::u16string doc = InfoDocument(*driver);
        const std::u16string element = c.element;
        EXPECT_NE(doc.find(element + FormatString(u"%u", value)), std::u16string::npos);
    }
}

TEST_F(Counters, TheJamCounterGoesToZero)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Reset(*driver, u"/PYRScanner/ADFJamCount", 0), LLD_ERR_OK);
    EXPECT_EQ(LoadBE32(*Engine().nvram.written, 81), 0u);
    // The "<" after the digit makes sure the whole value is 0 and not merely a number that starts
    // with 0.
    EXPECT_NE(InfoDocument(*driver).find(u"<ADFJamCount>0<"), std::u16string::npos);
}

TEST_F(Counters, RefusalsSendNothing)
{
    struct Case {
        bool lock;
        const char16_t* path;
        DWORD value;
        size_t size;
        DWORD result;
    };
    const Case cases[] = {
        {false, u"/PYRScanner/ADFJamCount", 0, 4, LLD_ERR_WRONG_SEQUENCE},
        {true, u"/PYRScanner/ADFJamCount", 0, 2, LLD_ERR_INVALID_PARAMETER},
        {true, u"/PYRScanner/ADFCount", 0, 4, LLD_ERR_INVALID_VALUE},       // shown, but not a counter to set
        {true, u"/PYRScanner/NoSuchCounter", 0, 4, LLD_ERR_INVALID_VALUE},  // selects nothing
        {true, u"/PYRScanner/ClearRollerScanCount", 5, 4, LLD_ERR_INVALID_VALUE},
        {true, u"/PYRScanner/ClearRollerScanCount", 0, 2, LLD_ERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        // Each case opens its own session, since the lock differs between them.
        ASSERT_NO_FATAL_FAILURE(Open(c.lock));
        // This is a copy by value, taken to show that a refusal changes neither the driver's
        // stored counters nor the block at the scanner.
        const EngineNVRAMData cached = driver->Settings()->NVRAMData();
        const auto before = Engine().nvram.written;
        EXPECT_EQ(Reset(*driver, c.path, c.value, c.size), c.result);
        EXPECT_EQ(Engine().nvram.written, before);
        EXPECT_EQ(driver->Settings()->NVRAMData(), cached);
        driver.reset();
    }
    EXPECT_TRUE(Logged(u"ResetScannerCounter failed because of unsupported counter - ADFCount"));
    EXPECT_TRUE(Logged(u"ResetScannerCounter failed because *pIn = 5"));
}

TEST_F(Counters, ClearingTheRollerCountStoresTheADFCountAsFlatbedCount)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The J82's profile: 3000 simplex and 4500 duplex pages.
    ASSERT_EQ(Reset(*driver, u"/PYRScanner/ClearRollerScanCount", 0), LLD_ERR_OK);
    // Offset 12 is FlatbedScanCount, and 3000 + 4500 = 7500.
    EXPECT_EQ(LoadBE32(*Engine().nvram.written, 12), 7500u);
    EXPECT_NE(InfoDocument(*driver).find(u"<ClearRollerScanCount>0</ClearRollerScanCount>"), std::u16string::npos);
}

TEST_F(Counters, AWriteTheScannerRefusesIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The scanner answers the block's SEND with a hardware error.
    sim::CheckConditionFault fault;
    fault.sense.senseKey = 4;
    fault.sense.asc = 0x44;
    fault.opcode = 0xAA;
    // The fault is injected after the open, so it meets the write that the reset sends.
    device.Engine().InjectCheckCondition(fault);
    const EngineNVRAMData cached = driver->Settings()->NVRAMData();
    const auto before = Engine().nvram.written;
    const DWORD result = Reset(*driver, u"/PYRScanner/ADFJamCount", 0);
    EXPECT_NE(result, LLD_ERR_OK);
    EXPECT_LT(result, 0x8000u);  // the scanner's own code
    EXPECT_EQ(Engine().nvram.written, before);
    // The driver's copy may change only once the scanner has accepted the block; otherwise the
    // information document would show a count the scanner does not hold.
    EXPECT_EQ(driver->Settings()->NVRAMData(), cached);
    EXPECT_TRUE(Logged(u"ResetScannerCounter failed because SendNVRAM failed"));
}

}  // namespace
}  // namespace maintenancetest
