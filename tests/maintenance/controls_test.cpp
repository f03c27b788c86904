// Paper and lamp controls, the tray height and the imprinter question
// against the simulated J82. The J82's supported document names no
// controls, so these tests add Control items to it after the open.
#include "driver/api/lld_result_codes.h"
#include "driver/settings/j82_scanner_settings.h"
#include "sim/engine/faults.h"
#include "tests/maintenance/maintenance_fixture.h"

namespace maintenancetest {
namespace {

// The J82's settings with Control items appended to the supported
// document on request.
class ControlSettings : public CJ82ScannerSettings {
public:
    // Takes the supported document as text, adds the items and parses the result back into
    // m_Supported. It returns false if there is no document, no closing tag or the new text does
    // not parse.
    bool AddControls()
    {
        BSTR text = GetSupported();
        if (text == nullptr) return false;
        std::u16string doc = text;
        // The text has been copied into doc, so the BSTR can be freed before the early return
        // below.
        SysFreeString(text);
        // The last closing tag is the root's, so the new element becomes the root's last child:
        // <A><B/></A> turns into <A><B/><Controls>...</Controls></A>.
        const auto end = doc.rfind(u"</");
        if (end == std::u16string::npos) return false;
        doc.insert(end,
                   u"<Controls><Item Name=\"Control\" ID=\"C1\" Type=\"Load\"/>"
                   u"<Item Name=\"Control\" ID=\"C2\" Type=\"Eject\"/>"
                   u"<Item Name=\"Control\" ID=\"C3\" Type=\"Rewind\"/>"
                   u"<Item Name=\"Control\" ID=\"C4\" Type=\"Lamp\"/>"
                   u"<Item Name=\"Control\" ID=\"C5\" Type=\"Fly\"/>"
                   u"<Item Name=\"Control\" ID=\"C6\"/>"
                   u"<Item Name=\"Other\" ID=\"C7\" Type=\"Load\"/>"
                   u"<Item ID=\"C8\" Type=\"Load\"/></Controls>");
        return m_Supported.ParseXML(doc.c_str());
    }
};

class ControlDriver : public MaintenanceDriver {
public:
    explicit ControlDriver(const std::u16string& path) : MaintenanceDriver(path)
    {
        // The replacement settings are set up before the scanner is opened, so that the open works
        // on them.
        auto settings = std::make_unique<ControlSettings>();
        settings->SetModelValues();
        settings->SetSecondGenerationEngine(true);
        m_pSettings = std::move(settings);
    }
    // The cast relies on the constructor having put a ControlSettings into m_pSettings; replacing
    // the settings with another type would break it.
    bool AddControls() { return static_cast<ControlSettings&>(*m_pSettings).AddControls(); }
};

class Controls : public MaintenanceTest {
protected:
    void OpenWithControls(bool lock = true)
    {
        auto d = std::make_unique<ControlDriver>(Path());
        ASSERT_EQ(d->OpenScanner(), LLD_ERR_OK);
        if (lock) {
            ASSERT_EQ(d->Lock(1000), LLD_ERR_OK);
        }
        // The items have to be added after OpenScanner, once the supported document is there to
        // extend.
        ASSERT_TRUE(d->AddControls());
        driver = std::move(d);
        // The commands of the open are dropped here, so later counts cover only what the control
        // itself sends.
        sim::CommandLog::Instance().Clear();
    }
    // Selects the item by its ID and passes the value's bytes. The size is separate so that a test
    // can claim a shorter buffer than it has.
    DWORD Control(const char16_t* id, DWORD value, size_t size = 4)
    {
        const std::u16string path = std::u16string(u"//Controls/Item[@ID='") + id + u"']";
        return driver->ExecControl(&value, size, path.c_str());
    }
    void SheetLoaded(bool loaded)
    {
        device.Engine().ChangeState([loaded](sim::EngineState& s) { s.scanSetup.mediaStatus = loaded ? 0x21 : 0x00; });
    }
};

TEST_F(Controls, EachTypeSendsWhatItShould)
{
    // Each row gives the expected result, the number of media checks and the paper commands the
    // scanner should receive. A false switch or a refused item has to stop before the media check.
    struct Case {
        const char16_t* id;
        DWORD value;
        DWORD result;
        size_t mediaChecks;
        std::vector<std::uint8_t> paperControls;
    };
    const Case cases[] = {
        {u"C1", 1, LLD_ERR_OK, 1, {}},             // Load: only the media check
        {u"C2", 1, LLD_ERR_OK, 1, {1}},            // Eject
        {u"C3", 1, LLD_ERR_OK, 1, {2}},            // Rewind
        {u"C2", 0, LLD_ERR_OK, 0, {}},             // Eject (false) does nothing
        {u"C3", 0, LLD_ERR_OK, 0, {}},             // Rewind (false) does nothing
        {u"C4", 1, LLD_ERR_OK, 0, {}},             // Lamp: nothing in the second generation
        {u"C5", 1, LLD_ERR_INVALID_VALUE, 0, {}},  // an unknown Type
        {u"C6", 1, LLD_ERR_INVALID_VALUE, 0, {}},  // no Type
        {u"C7", 1, LLD_ERR_INVALID_VALUE, 0, {}},  // a Name other than Control
        {u"C8", 1, LLD_ERR_INVALID_VALUE, 0, {}},  // no Name
        {u"C9", 1, LLD_ERR_INVALID_VALUE, 0, {}},  // selects nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id, c.id + 2) + " " + std::to_string(c.value));
        ASSERT_NO_FATAL_FAILURE(OpenWithControls());
        SheetLoaded(true);
        // The simulated scanner outlives the driver and keeps collecting paper commands over all
        // cases, so each case compares only what was added after this point.
        const size_t before = Engine().scanSetup.paperControls.size();
        EXPECT_EQ(Control(c.id, c.value), c.result);
        EXPECT_EQ(Commands(0xE8) + Commands(0x08), c.mediaChecks);  // GET STATUS of either generation
        const auto after = Engine().scanSetup.paperControls;
        EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + static_cast<long>(before), after.end()), c.paperControls);
        driver.reset();
    }
    EXPECT_TRUE(Logged(u"Eject (false) does nothing"));
    EXPECT_TRUE(Logged(u"Rewind (false) does nothing"));
    EXPECT_TRUE(Logged(u"ExecControl failed because of unsupported control"));
    EXPECT_TRUE(Logged(u"ExecControl failed because of unsupported function - Other"));
    EXPECT_TRUE(Logged(u"ExecControl failed because GetAttribute Name"));
    EXPECT_TRUE(Logged(u"ExecControl failed because GetAttribute \"Type\" failed"));
}

TEST_F(Controls, AFailedMediaCheckIsAnsweredAndMovesNothing)
{
    // These are the three types that check for media before acting; Lamp sends no check and so
    // cannot fail this way.
    for (const char16_t* id : {u"C1", u"C2", u"C3"}) {
        ASSERT_NO_FATAL_FAILURE(OpenWithControls());
        sim::CheckConditionFault fault;
        fault.sense.senseKey = 3;  // medium error: a paper jam
        fault.sense.asc = 0x3A;
        // Limiting the fault to this opcode lets other commands pass, so the error must come from
        // the media check.
        fault.opcode = 0xE8;
        device.Engine().InjectCheckCondition(fault);
        const size_t before = Engine().scanSetup.paperControls.size();
        const DWORD result = Control(id, 1);
        EXPECT_NE(result, LLD_ERR_OK);
        // A failed check has to stop the control before it sends any paper movement.
        EXPECT_EQ(Engine().scanSetup.paperControls.size(), before);
        driver.reset();
    }
}

TEST_F(Controls, EjectGivesBackUnit2First)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithControls());
    SheetLoaded(true);
    // The reservation is made at the scanner and then noted in the driver's own flag. Both are
    // needed: the driver goes by its flag, and the scanner's set shows whether the unit was really
    // released.
    ASSERT_TRUE(static_cast<ControlDriver&>(*driver).Engine().ReserveUnitNew(2));
    static_cast<ControlDriver&>(*driver).SetUnit2Reserved(true);
    EXPECT_EQ(Control(u"C2", 1), LLD_ERR_OK);
    EXPECT_FALSE(static_cast<ControlDriver&>(*driver).Unit2Reserved());
    // Here Engine() is the fixture's view of the simulated scanner, not the driver's engine used
    // above.
    EXPECT_EQ(Engine().unit.reserved.count(2), 0u);
    EXPECT_EQ(Engine().scanSetup.paperControls, (std::vector<std::uint8_t>{1}));
}

TEST_F(Controls, OnlyALockedSessionWithAFullSwitch)
{
    // The session is opened but not locked, so the first call tests the lock and the later one,
    // with two bytes of the four, tests the size.
    ASSERT_NO_FATAL_FAILURE(OpenWithControls(false));
    EXPECT_EQ(Control(u"C2", 1), LLD_ERR_WRONG_SEQUENCE);
    ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
    EXPECT_EQ(Control(u"C2", 1, 2), LLD_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Engine().scanSetup.paperControls.empty());
}

TEST_F(Controls, TheJ82DocumentNamesNoControls)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const DWORD value = 1;
    // The item exists, but its Name is Button and not Control, so it is found and then refused by
    // name.
    EXPECT_EQ(driver->ExecControl(&value, 4, u"//Item[@ID='Button2']"), LLD_ERR_INVALID_VALUE);
    EXPECT_TRUE(Logged(u"ExecControl failed because of unsupported function - Button"));
}

sim::ModelProfile WithTray()
{
    sim::ModelProfile p = sim::J82Profile();
    p.trayHeight = true;
    return p;
}

class Tray : public MaintenanceTest {
protected:
    Tray() : MaintenanceTest(WithTray()) {}
};

TEST_F(Tray, TheHeightGoesToTheScanner)
{
    // Tray height needs an open session but no lock, which is why false is passed.
    ASSERT_NO_FATAL_FAILURE(Open(false));  // no state test
    EXPECT_EQ(driver->SetTrayHeight(120), LLD_ERR_OK);
    EXPECT_EQ(Engine().panel.trayHeight, std::optional<std::uint16_t>(120));
    // Starting from true proves that FindImprinter writes its answer.
    bool present = true;
    EXPECT_EQ(driver->FindImprinter(present), LLD_ERR_OK);
    EXPECT_FALSE(present);
}

using TrayOfTheJ82 = MaintenanceTest;

TEST_F(TrayOfTheJ82, ARefusedHeightIsTheScannersError)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The same call runs against the plain J82 profile, so the refusal comes from the scanner and
    // its stored height stays unset.
    const DWORD result = driver->SetTrayHeight(120);
    EXPECT_NE(result, LLD_ERR_OK);
    EXPECT_FALSE(Engine().panel.trayHeight.has_value());
}

}  // namespace
}  // namespace maintenancetest
