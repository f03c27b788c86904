// Which selected document source fills the front, back and third sets, on
// documents with several sources, and what a failed conversion leaves.
#include <vector>

#include "tests/scan_window/conversion_fixture.h"

namespace scanwindowtest {
namespace {

using namespace WindowField;

struct Source {
    const char16_t* id;
    const char16_t* type;
    const char16_t* dpi;  // tells the source's window apart (YRes)
};

class MultiSource : public Conversion {
protected:
    // A copy of the ADF item under another ID and Type, its front stream at
    // the resolution given, appended after the last source.
    void AddSource(const Source& source)
    {
        BSTR xml = nullptr;
        ASSERT_TRUE(Doc().SetContext(kADFSource));
        ASSERT_TRUE(Doc().GetContextXML(xml));
        MSXML6StoreBSTR copy;
        ASSERT_TRUE(copy.ParseXML(xml));
        SysFreeString(xml);
        ASSERT_TRUE(SetAttributeOf(copy, u"/*", u"ID", source.id));
        ASSERT_TRUE(SetAttributeOf(copy, u"/*", u"Type", source.type));
        ASSERT_TRUE(SetCurrentValue(copy, std::u16string(kColor1) + u"/Resolutions", source.dpi));
        // Stream IDs stay unique in the document.
        for (const char16_t* stream : {u"Color1", u"Gray1", u"Mono1", u"Color2", u"Gray2", u"Mono2"}) {
            ASSERT_TRUE(SetAttributeOf(copy, Stream(stream), u"ID", std::u16string(source.id) + u"." + stream));
        }
        ASSERT_TRUE(copy.SetContext(u"/*"));
        ASSERT_TRUE(Doc().SetContext(u"//DocumentSources/List"));
        ASSERT_TRUE(Doc().AppendStore(&copy));
    }

    // The source ID of each set: front, back, third ("" for a set that is
    // not valid).
    std::vector<std::u16string> SetIDs()
    {
        std::vector<std::u16string> ids;
        ids.push_back(m_settings.GetImageSourceID());
        m_settings.SetBackSideSelected(true);
        ids.push_back(m_settings.IsBackSetValid() ? m_settings.GetImageSourceID() : u"");
        m_settings.SetBackSideSelected(false);
        m_settings.SetThirdSetSelected(true);
        ids.push_back(m_settings.IsThirdSetValid() ? m_settings.GetImageSourceID() : u"");
        m_settings.SetThirdSetSelected(false);
        return ids;
    }
};

struct PairingCase {
    const char* what;
    std::vector<Source> added;  // after the ADF (300 dpi), in document order
    std::vector<std::u16string> sets;
    std::vector<WORD> dpi;
};

const PairingCase kPairings[] = {
    {"the ADF alone", {}, {u"ADF", u"", u""}, {300}},
    {"a second source that is no feeder", {{u"Tray", u"Tray", u"250"}}, {u"ADF", u"Tray", u""}, {300, 250}},
    {"a feeder second", {{u"Rear", u"Feeder", u"250"}}, {u"Rear", u"ADF", u""}, {250, 300}},
    {"feeders second and third, the rear tray second",
     {{u"RearTray", u"Feeder", u"250"}, {u"Front", u"Feeder", u"400"}},
     {u"Front", u"RearTray", u"ADF"},
     {400, 250, 300}},
    {"feeders second and third",
     {{u"F1", u"Feeder", u"250"}, {u"F2", u"Feeder", u"400"}},
     {u"F1", u"F2", u"ADF"},
     {250, 400, 300}},
    {"a feeder third that is the rear tray",
     {{u"T1", u"Tray", u"250"}, {u"RearTray", u"Feeder", u"400"}},
     {u"ADF", u"RearTray", u"T1"},
     {300, 400, 250}},
    {"a feeder third", {{u"T1", u"Tray", u"250"}, {u"F2", u"Feeder", u"400"}}, {u"F2", u"ADF", u"T1"}, {400, 300, 250}},
    {"no feeder after the ADF, the rear tray second",
     {{u"RearTray", u"Tray", u"250"}, {u"T2", u"Tray", u"400"}},
     {u"ADF", u"RearTray", u"T2"},
     {300, 250, 400}},
    {"no feeder after the ADF",
     {{u"T1", u"Tray", u"250"}, {u"T2", u"Tray", u"400"}},
     {u"T1", u"ADF", u"T2"},
     {250, 300, 400}},
    {"a fourth source is not looked at",
     {{u"T1", u"Tray", u"250"}, {u"T2", u"Tray", u"400"}, {u"T3", u"Feeder", u"500"}},
     {u"T1", u"ADF", u"T2"},
     {250, 300, 400}},
};

class SourcePairing : public MultiSource, public testing::WithParamInterface<PairingCase> {};

TEST_P(SourcePairing, FillsTheSetsInTheOrderOfTheTable)
{
    const PairingCase& c = GetParam();
    for (const Source& source : c.added) AddSource(source);
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_EQ(SetIDs(), c.sets);
    const WindowDescriptor* windows[] = {&m_settings.FrontWindow(), &m_settings.BackWindow(),
                                         &m_settings.ThirdWindow()};
    for (std::size_t i = 0; i < c.dpi.size(); ++i) EXPECT_EQ(windows[i]->Get(YRes), c.dpi[i]) << "set " << i;
    // The selection flags are the driver's; a conversion clears them.
    m_settings.SetBackSideSelected(true);
    ASSERT_TRUE(m_settings.UpdateCurrent());
    EXPECT_EQ(m_settings.GetWindowDescription(), &m_settings.FrontWindow());
}

INSTANTIATE_TEST_SUITE_P(Sources, SourcePairing, testing::ValuesIn(kPairings),
                         [](const testing::TestParamInfo<PairingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
                             }
                             return name;
                         });

TEST_F(MultiSource, ChoosesTheWindowTablesAndTruncationOfTheSelectedSet)
{
    AddSource({u"Tray", u"Tray", u"250"});
    AddSource({u"Extra", u"Tray", u"400"});
    ASSERT_TRUE(SetAttributeOf(Doc(), Stream(u"Tray.Color1") + u"/Frame/Top", u"OverScan", u"On"));
    ASSERT_TRUE(m_settings.UpdateCurrent());
    // Front Tray, back ADF, third Extra.
    EXPECT_EQ(m_settings.GetWindowDescription()->Get(YRes), 250);
    EXPECT_EQ(m_settings.TruncationInUse(), (CScannerSettings_Engine::TruncationPair{200, 200}));
    m_settings.SetBackSideSelected(true);
    EXPECT_EQ(m_settings.GetWindowDescription()->Get(YRes), 300);
    EXPECT_EQ(m_settings.TruncationInUse(), (CScannerSettings_Engine::TruncationPair{0, 0}));
    m_settings.SetThirdSetSelected(true);
    EXPECT_EQ(m_settings.GetWindowDescription()->Get(YRes), 400);
    EXPECT_EQ(m_settings.GetImageSourceID(), u"Extra");
}

// The third set is converted last; when it fails, nothing of the earlier
// conversion is lost, not even the sets converted before it.
TEST_F(MultiSource, AFailedConversionChangesNoSet)
{
    AddSource({u"Tray", u"Tray", u"250"});
    m_settings.SetPostImprinterPresent(true);
    ASSERT_TRUE(AppendXml(Doc(), u"/Scanner",
                          u"<Imprinters><List><Item Name=\"Imprinter\" ID=\"Front\" IsSet=\"true\">"
                          u"<PrinterEscString>Batch</PrinterEscString></Item></List></Imprinters>"));
    ASSERT_TRUE(m_settings.UpdateCurrent());  // front ADF, back Tray
    const WindowDescriptor front = m_settings.FrontWindow();
    const WindowDescriptor back = m_settings.BackWindow();
    const std::vector<std::u16string> ids = SetIDs();
    ASSERT_EQ(ids, (std::vector<std::u16string>{u"ADF", u"Tray", u""}));
    const std::u16string current = TakeText(m_settings.GetCurrent());

    // Now front Tray, back ADF, third Broken, which has no Invert.
    AddSource({u"Broken", u"Tray", u"400"});
    ASSERT_TRUE(DeleteFirst(Doc(), Stream(u"Broken.Color1") + u"/ImageQuality/Invert"));
    ASSERT_TRUE(SetText(Doc(), u"//Imprinters//PrinterEscString", u"Changed"));
    EXPECT_FALSE(m_settings.UpdateCurrent());
    EXPECT_TRUE(m_log.HasError(u"ConvertXmlToSettings failed to find current Invert value"));

    EXPECT_EQ(m_settings.FrontWindow(), front);
    EXPECT_EQ(m_settings.BackWindow(), back);
    EXPECT_EQ(SetIDs(), ids);
    EXPECT_FALSE(m_settings.IsThirdSetValid());
    EXPECT_EQ(m_settings.ImprinterParameters().strImprintText, u"Batch");
    EXPECT_EQ(TakeText(m_settings.GetCurrent()), current);
}

}  // namespace
}  // namespace scanwindowtest
