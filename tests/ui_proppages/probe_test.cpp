// What depends on the process the plug-in is in, each case in a probe
// process of its own: the translations a locale picks (German takes the
// device page's, the driver page's and Qt's own German catalogues; Italian
// and Chinese are among the catalogues but not among the languages the
// plug-in uses, so they show English), and the explorer of Windows before 6,
// in which destroying any page destroys them all.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files/windows_path.h"
#include "tests/common/program_folder.h"
#include "tests/ui_proppages/ui_fixture.h"

namespace j82test {
namespace {

std::vector<std::string> Probe(const std::string& locale, const std::string& program = "j82-ui-probe",
                               const std::string& arguments = "")
{
    const std::string out = platform::SystemRoot() + "/probe-" + locale + ".txt";
    const std::string command = "env -u LANGUAGE -u LC_MESSAGES LC_ALL=" + locale + " LANG=" + locale + " '" +
                                ProgramFolder() + "/" + program + "' '" + platform::Narrow(InstallPlugin()) + "' " +
                                arguments + " > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << locale << " " << program << " " << arguments;
    std::vector<std::string> lines;
    std::string text = ReadTextFile(out);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(Locales, GermanTakesAllThreeCataloguesAndOtherLanguagesShowEnglish)
{
    UseOffscreenQt();
    struct Case {
        const char* locale;
        std::vector<std::string> lines;  // page name, sheet title, Yes, No
    };
    const Case cases[] = {
        {"de_DE.UTF-8", {"Geräteeinstellungen", "Stravo J82 Eigenschaften", "&Ja", "&Nein"}},
        {"ru_RU.UTF-8", {"Настройки устройства", "Stravo J82 Свойства", "&Да", "&Нет"}},
        {"it_IT.UTF-8", {"Device settings", "Stravo J82 Properties", "&Yes", "&No"}},
        {"zh_CN.UTF-8", {"Device settings", "Stravo J82 Properties", "&Yes", "&No"}},
        {"zh_TW.UTF-8", {"Device settings", "Stravo J82 Properties", "&Yes", "&No"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Probe(c.locale), c.lines) << c.locale;
}

TEST(DestroyAll, TheExplorerOfWindowsBeforeSixLosesEveryPageWithOne)
{
    UseOffscreenQt();
    // The probe under a name of the explorer's (a link in its own folder, so
    // that it finds its libraries).
    const std::string explorer = "explorer.exe-" + std::to_string(getpid());
    std::filesystem::create_hard_link(ProgramFolder() + "/j82-ui-probe", ProgramFolder() + "/" + explorer);
    EXPECT_EQ(Probe("C", explorer, "destroy 5"), std::vector<std::string>{"alive 0"});
    EXPECT_EQ(Probe("C", explorer, "destroy 6"), std::vector<std::string>{"alive 1"});
    EXPECT_EQ(Probe("C", "j82-ui-probe", "destroy 5"), std::vector<std::string>{"alive 1"});
    std::filesystem::remove(ProgramFolder() + "/" + explorer);
}

}  // namespace
}  // namespace j82test
