// DisableButtons: the registry value of the model's key and the rule that
// takes a document source away.
#include <cstring>

#include "driver/settings/disable_buttons.h"
#include "platform/registry/registry.h"
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

// Checks how DisableButtons is read from the registry and how its bits take a document source out
// of the supported settings. The first test writes values of several types and views and reads
// them back through ReadDisableButtons. The rule is then tried on small built documents, without
// the registry. The last test joins both: Init reads the value and applies it, so the value must
// be written before the settings object is initialised.
void WriteValue(REGSAM view, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it exists, so a later write replaces the value of an
    // earlier one. The view flag in the access mask chooses between the 32-bit and the 64-bit
    // registry.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Lumexa\\J82", 0, nullptr, 0, KEY_ALL_ACCESS | view,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"DisableButtons", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void WriteDisableButtons(DWORD value, REGSAM view = KEY_WOW64_32KEY)
{
    WriteValue(view, REG_DWORD, &value, sizeof(value));
}

TEST(DisableButtonsValue, IsTheSourceBitsOfTheModelsKeyInThe32BitView)
{
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0u);
    // This value has a source bit, but it is in the 64-bit view, so the read below still gives 0.
    WriteDisableButtons(0x8000, KEY_WOW64_64KEY);
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0u);
    WriteDisableButtons(0xFFFFFFFF);
    // Only the two source bits come through: 0xFFFFFFFF & 0xC000 is 0xC000.
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0xC000u);
    EXPECT_EQ(ReadDisableButtons(u"J99"), 0u);
    // The value is 0x34003. The bits below and above the source bits fall away and 0x4000 is left.
    WriteDisableButtons(0x30003 | 0x4000);
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0x4000u);

    // 32768 is 0x8000 written as text. A string value counts as no value, whatever number it
    // spells.
    const char16_t text[] = u"32768";
    WriteValue(KEY_WOW64_32KEY, REG_SZ, text, sizeof(text));
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0u);
    // In little-endian order these bytes are the DWORD 0x8000, so it is the type REG_BINARY and
    // not the content that makes the read give 0.
    const BYTE bytes[4] = {0x00, 0x80, 0x00, 0x00};
    WriteValue(KEY_WOW64_32KEY, REG_BINARY, bytes, sizeof(bytes));
    EXPECT_EQ(ReadDisableButtons(u"J82"), 0u);
}

// The multi-source mode starts as current and default, with SingleSource as an unmarked
// alternative that the rule can switch to.
std::u16string SourcesDocument(const std::vector<std::u16string>& types)
{
    std::u16string xml =
        u"<Scanner><DocumentSourceModes xmlns=\"\"><Enum>"
        u"<Value IsCurrent=\"true\" IsDefault=\"true\">FixedMultiSource</Value><Value>SingleSource</Value>"
        u"</Enum></DocumentSourceModes><DocumentSources xmlns=\"\"><List>";
    for (const std::u16string& type : types)
        xml += u"<Item Name=\"DocumentSource\" ID=\"" + type + u"\" Type=\"" + type + u"\"/>";
    return xml + u"</List></DocumentSources></Scanner>";
}

std::vector<std::u16string> SourceIDs(MSXML6StoreBSTR& store)
{
    std::vector<std::u16string> ids;
    if (!store.SetContext(u"//Item[@Name=\"DocumentSource\"]")) return ids;
    // SetContext already stands on the first match, so the body runs before the first move.
    do {
        std::u16string id;
        ReadAttribute(store, u"ID", id);
        ids.push_back(id);
    } while (store.MoveToNextMatch());
    return ids;
}

// Both source lists are in document order, since SourceIDs collects them that way and the vectors
// are compared element by element.
struct RuleCase {
    const char* name;
    std::vector<std::u16string> sources;
    DWORD bits;
    std::vector<std::u16string> left;
};

TEST(DisableButtonsRule, TakesTheChosenSourceOfSeveral)
{
    // 0x8000 takes the feeder. 0x4000 takes the flatbed, or the tray when that is what stands
    // beside a feeder. With both bits only the feeder goes, so one source is left, and a sole
    // source is not taken at all.
    const RuleCase cases[] = {
        {"feeder and flatbed, feeder bit", {u"ADF", u"Flatbed"}, 0x8000, {u"Flatbed"}},
        {"feeder and flatbed, flatbed bit", {u"ADF", u"Flatbed"}, 0x4000, {u"ADF"}},
        {"feeder and flatbed, both bits", {u"ADF", u"Flatbed"}, 0xC000, {u"Flatbed"}},
        {"flatbed and tray, flatbed bit", {u"Flatbed", u"Tray"}, 0x4000, {u"Tray"}},
        {"feeder and tray, flatbed bit", {u"ADF", u"Tray"}, 0x4000, {u"ADF"}},
        {"flatbed and tray, feeder bit", {u"Flatbed", u"Tray"}, 0x8000, {u"Flatbed", u"Tray"}},
        {"a single source", {u"ADF"}, 0xC000, {u"ADF"}},
        {"no source bit", {u"ADF", u"Flatbed"}, 0x0003, {u"ADF", u"Flatbed"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(SourcesDocument(c.sources));
        const bool expectDeleted = c.left.size() < c.sources.size();
        // The return value tells whether a source was deleted. For ADF and Flatbed with 0x8000,
        // one of two is left, so true is expected.
        EXPECT_EQ(ApplyDisableButtons(document.store, c.bits), expectDeleted);
        EXPECT_EQ(SourceIDs(document.store), c.left);
        if (expectDeleted) {
            // With one source left the multi-source mode makes no sense: its value goes, and
            // SingleSource takes over both marks.
            EXPECT_EQ(document.Count(u"//DocumentSourceModes//Value"), 1);
            EXPECT_EQ(document.Count(u"//DocumentSourceModes//Value[.=\"SingleSource\"]"
                                     u"[@IsCurrent=\"true\"][@IsDefault=\"true\"]"),
                      1);
        } else {
            // Without a deletion the modes must stay too. The untouched document goes through the
            // same store, so only real differences count.
            EXPECT_EQ(document.Xml(), Document(SourcesDocument(c.sources)).Xml());
        }
    }
}

using DisableButtonsReset = SettingsTest;

TEST_F(DisableButtonsReset, AppliesTheRegistryValueToTheLoadedDocument)
{
    SetSupportedSettingsResource(901);
    {
        // This part needs a 32-bit view without source bits, so that both sources of the resource
        // remain.
        TestSettings settings;
        settings.convertWindows = false;
        ASSERT_TRUE(settings.InitWith());
        EXPECT_TRUE(settings.HasTwoSourceTypes());
        EXPECT_EQ(SourceIDs(settings.Supported()), (std::vector<std::u16string>{u"ADF", u"Flatbed"}));
        Document current(OwnedText(settings.GetCurrent()).Text());
        EXPECT_EQ(current.String(u"//DocumentSourceModes/Enum/Value"), u"FixedMultiSource");
    }
    WriteDisableButtons(0x8000);
    {
        // A new object is needed, since the value takes effect while Init loads the document.
        TestSettings settings;
        settings.convertWindows = false;
        ASSERT_TRUE(settings.InitWith());
        EXPECT_FALSE(settings.HasTwoSourceTypes());
        EXPECT_EQ(SourceIDs(settings.Supported()), (std::vector<std::u16string>{u"Flatbed"}));
        Document current(OwnedText(settings.GetCurrent()).Text());
        EXPECT_EQ(current.String(u"//DocumentSourceModes/Enum/Value"), u"SingleSource");
        EXPECT_EQ(current.Count(u"//Item[@Name=\"DocumentSource\"]"), 1);
    }

    // Resource 110 has one source, which stays.
    SetSupportedSettingsResource(IDR_XML_SUPPORTED_SETTINGS);
    // The 0x8000 written above is still in the registry. It aims at the feeder, but the feeder is
    // the only source here.
    TestSettings settings;
    ASSERT_TRUE(settings.InitWith());
    EXPECT_EQ(SourceIDs(settings.Supported()), (std::vector<std::u16string>{u"ADF"}));
}

}  // namespace
}  // namespace settingstest
