// The translations a locale picks: German takes the device page's, the
// driver page's and Qt's own German catalogues; Italian and Chinese are
// among the catalogues but not among the languages the plug-in uses, so
// they show English. Each locale runs in a process of its own.
#include <cstdlib>
#include <filesystem>

#include "platform/files/windows_path.h"
#include "tests/common/program_folder.h"
#include "tests/ui_proppages/ui_fixture.h"

namespace j82test {
namespace {

std::vector<std::string> Probe(const std::string& locale)
{
    const std::string out = platform::SystemRoot() + "/probe-" + locale + ".txt";
    const std::string command = "env -u LANGUAGE -u LC_MESSAGES LC_ALL=" + locale + " LANG=" + locale + " '" +
                                ProgramFolder() + "/j82-ui-locale-probe' '" + platform::Narrow(InstallPlugin()) +
                                "' > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << locale;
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

}  // namespace
}  // namespace j82test
