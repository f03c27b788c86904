// The model folder and the image-processing switches of HWProps.ini.
#include <filesystem>
#include <fstream>

#include "driver/settings/model_folder.h"
#include "tests/settings_object/settings_fixture.h"

namespace settingstest {
namespace {

// Checks where the folder of a model lies and how the image-processing switches follow from the
// HWProps.ini in it. WriteIni puts the file at the host path that stands for the Windows folder.
// The switches are read during Init, so the file has to be written before the settings object is
// initialised.
constexpr char16_t kModelFolder[] = u"C:\\Program Files (x86)\\Lumexa\\J82\\";

void WriteIni(const std::string& bytes)
{
    const std::filesystem::path file = platform::HostPathOf(std::u16string(kModelFolder) + u"HWProps.ini");
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the prepared bytes unchanged. The temporary stream closes at the end of
    // the statement, so the file is complete when Init reads it.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Utf16File(const std::u16string& text)
{
    // The UTF-16 little-endian byte order mark; each unit follows low byte first, so '[' becomes
    // 5B 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(ModelFolder, IsTheMakersFolderUnderThe32BitProgramFiles)
{
    EXPECT_EQ(ModelFolderOf(u"J82"), kModelFolder);
    platform::SetWindowsIs64Bit(false);
    EXPECT_EQ(ModelFolderOf(u"J82"), u"C:\\Program Files\\Lumexa\\J82\\");
    // The setting outlives this test, so the 64-bit state is put back for the tests after it.
    platform::SetWindowsIs64Bit(true);
}

using Installation = SettingsTest;

TEST_F(Installation, SwitchesAreOnUnlessHWPropsTurnsThemOff)
{
    {
        TestSettings settings;
        ASSERT_TRUE(settings.InitWith());
        EXPECT_EQ(settings.ModelFolder(), kModelFolder);
        for (std::size_t i = 0; i < kHWIPSwitchCount; ++i) EXPECT_TRUE(settings.Switches().IsOn(HWIPSwitch(i)));
    }
    WriteIni(
        Utf16File(u"[twain]\r\nhwip_acd=0\r\nHWIP_Moire = 0\r\nHWIP_BDR=2\r\nHWIP_IE=x\r\n"
                  u"[HAL]\r\nHWIP_RB=0\r\n"));
    TestSettings settings;
    ASSERT_TRUE(settings.InitWith());
    for (std::size_t i = 0; i < kHWIPSwitchCount; ++i) {
        const auto which = HWIPSwitch(i);
        // A value that is no number reads as 0.
        const bool off = which == HWIPSwitch::ACD || which == HWIPSwitch::Moire || which == HWIPSwitch::IE;
        EXPECT_EQ(settings.Switches().IsOn(which), !off) << "switch " << i;
    }
}

}  // namespace
}  // namespace settingstest
