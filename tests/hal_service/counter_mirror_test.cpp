// The counter mirror: the scanner-information document's counters under the
// serial number's key, only what changed written.
#include "driver/api/lld_control_codes.h"
#include "platform/registry/registry.h"
#include "tests/hal_service/hal_fixture.h"

namespace j82test {
namespace {

using fake_lld::CallsOf;

// The nonzero counts all differ, so a counter stored under another one's name shows up as a wrong
// number. SeparationRollerScanCount is left out of the document, while FlatbedScanCount is present
// as 0.
const char16_t* const kInfoDocument =
    u"<ScannerInfo><SerialNumber><![CDATA[AB\\12]]></SerialNumber><Counters>"
    u"<PadScanCount>11</PadScanCount><RollerScanCount>22</RollerScanCount><ADFCount>33</ADFCount>"
    u"<ClearRollerScanCount>44</ClearRollerScanCount><ADFSimplexCount>55</ADFSimplexCount>"
    u"<ADFDuplexCount>66</ADFDuplexCount><ADFMultifeedCount>7</ADFMultifeedCount><ADFJamCount>8</ADFJamCount>"
    u"<FlatbedScanCount>0</FlatbedScanCount></Counters></ScannerInfo>";

struct Value {
    DWORD type = REG_NONE;
    DWORD data = 0;
};

// A missing key or value comes back as REG_NONE, which is how the tests check for absence; the
// number alone can't tell a stored 0 from nothing.
Value ReadValue(const std::u16string& key, const char16_t* name)
{
    HKEY handle = nullptr;
    Value value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return value;
    DWORD size = sizeof value.data;
    // Four bytes of room fit a REG_DWORD and the four-byte REG_BINARY values alike, so both read
    // back as a number. A failed query may still have set the type, hence the reset to REG_NONE.
    if (RegQueryValueExW(handle, name, nullptr, &value.type, reinterpret_cast<BYTE*>(&value.data), &size) !=
        ERROR_SUCCESS)
        value.type = REG_NONE;
    RegCloseKey(handle);
    return value;
}

// Creates the key if needed and stores four bytes under whichever type is asked. It returns void
// because ASSERT_EQ needs that; a failed assertion leaves this helper, not the calling test.
void WriteValue(const std::u16string& key, const char16_t* name, DWORD type, DWORD data)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(handle);
}

class CounterMirror : public HalScannerTest {
protected:
    // Scripts the fake driver's reply to the information call, so it has to run before the step
    // that triggers that call.
    void AnswerInfo(const char16_t* document)
    {
        fake_lld::ControlAnswer info;
        info.xmlOut = document;
        fake_lld::SetAnswer(PYRLLD_CC_INFO, info);
    }
};

// The serial number "AB\12" is one key, "AB12", under Info.
const std::u16string kSerialKey = u"Software\\Lumexa\\J82\\Info\\AB12";

TEST_F(CounterMirror, WritesTheCountersOfTheInformationDocumentUnderTheSerialNumber)
{
    WriteMirrorSwitch(1);
    AnswerInfo(kInfoDocument);
    auto scanner = MakeScanner();
    ASSERT_TRUE(scanner->MirrorsCounters());
    EXPECT_EQ(scanner->UpdateCountersInRegistry(reinterpret_cast<void*>(fake_lld::kHandle)), 1);
    const auto infos = CallsOf(PYRLLD_CC_INFO);
    // Fatal, because the checks after it index the first call.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].xmlIn, u"");
    EXPECT_EQ(infos[0].handle, reinterpret_cast<void*>(fake_lld::kHandle));

    // The document has no SeparationRollerScanCount, yet a stored 0 is expected for it, just as
    // for the FlatbedScanCount it does carry.
    const std::pair<const char16_t*, DWORD> expected[] = {
        {u"PadScanCount", 11},    {u"SeparationRollerScanCount", 0}, {u"RollerScanCount", 22},
        {u"ADFCount", 33},        {u"ClearRollerScanCount", 44},     {u"ADFSimplexCount", 55},
        {u"ADFDuplexCount", 66},  {u"ADFMultifeedCount", 7},         {u"ADFJamCount", 8},
        {u"FlatbedScanCount", 0},
    };
    for (const auto& [name, count] : expected) {
        SCOPED_TRACE(platform::Narrow(name));
        const Value value = ReadValue(kSerialKey, name);
        // Shows that a zero was really stored, as ReadValue gives data 0 for a missing value as
        // well.
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value.data, count);
    }
    // No key of the serial's parts.
    EXPECT_EQ(ReadValue(u"Software\\Lumexa\\J82\\Info\\AB\\12", u"PadScanCount").type, static_cast<DWORD>(REG_NONE));
}

TEST_F(CounterMirror, OnlyChangedCountersAreWritten)
{
    WriteMirrorSwitch(1);
    AnswerInfo(kInfoDocument);
    // Values stored as 4-byte binary data: a rewrite would make them REG_DWORD.
    WriteValue(kSerialKey, u"PadScanCount", REG_BINARY, 11);
    // PadScanCount already holds the document's 11, but this 30 differs from its 33, so only this
    // one of the two should be rewritten.
    WriteValue(kSerialKey, u"ADFCount", REG_BINARY, 30);
    auto scanner = MakeScanner();
    scanner->UpdateCountersInRegistry(nullptr);
    // The type is the only witness here: the number would be 11 with or without a rewrite.
    EXPECT_EQ(ReadValue(kSerialKey, u"PadScanCount").type, static_cast<DWORD>(REG_BINARY));
    const Value changed = ReadValue(kSerialKey, u"ADFCount");
    EXPECT_EQ(changed.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(changed.data, 33u);
}

TEST_F(CounterMirror, AFailedInformationCallWritesZerosUnderInfo)
{
    WriteMirrorSwitch(1);
    fake_lld::ControlAnswer refused;
    refused.succeed = false;
    fake_lld::SetAnswer(PYRLLD_CC_INFO, refused);
    // With no document there is no serial number to name a subkey, so the zeros are expected in
    // Info itself. The 5 stored first must be overwritten, while PadScanCount, not stored here,
    // must be created.
    WriteValue(u"Software\\Lumexa\\J82\\Info", u"ADFJamCount", REG_DWORD, 5);
    auto scanner = MakeScanner();
    scanner->UpdateCountersInRegistry(nullptr);
    EXPECT_EQ(ReadValue(u"Software\\Lumexa\\J82\\Info", u"ADFJamCount").data, 0u);
    EXPECT_EQ(ReadValue(u"Software\\Lumexa\\J82\\Info", u"PadScanCount").type, static_cast<DWORD>(REG_DWORD));
}

TEST_F(CounterMirror, RunsOnlyWhenTheSwitchAsksAndAfterACounterReset)
{
    AnswerInfo(kInfoDocument);
    for (int value : {0, 1}) {
        SCOPED_TRACE(value);
        // The count below is per pass, so calls logged by the pass before must go.
        fake_lld::ClearCalls();
        WriteMirrorSwitch(value);
        auto scanner = MakeScanner();
        ASSERT_EQ(Control(*scanner, PYRHAL_CC_OPEN), S_OK);
        VARIANT which = Dword(1);
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_RESET_SCANNER_COUNTER, u"<Reset/>", nullptr, &which), S_OK);
        // The log covers the open as well as the reset, so with the switch at 1 the two together
        // may ask for the document just once.
        EXPECT_EQ(CallsOf(PYRLLD_CC_INFO).size(), value == 0 ? 0u : 1u);
    }
    EXPECT_EQ(ReadValue(kSerialKey, u"PadScanCount").data, 11u);
}

TEST_F(CounterMirror, TheInternalObjectMirrorsAfterItsOpen)
{
    WriteMirrorSwitch(1);
    AnswerInfo(kInfoDocument);
    auto client = MakeScanner(false);
    EXPECT_TRUE(client->OpenScanner());
    // Checked before the second object opens, because both log to the same fake driver; the single
    // call counted at the end is then the internal object's.
    EXPECT_TRUE(CallsOf(PYRLLD_CC_INFO).empty());
    auto internal = MakeScanner(true);
    EXPECT_TRUE(internal->OpenScanner());
    EXPECT_EQ(CallsOf(PYRLLD_CC_INFO).size(), 1u);
}

}  // namespace
}  // namespace j82test
