// Started by the plug-in's tests in a process of its own (Qt reads the
// system's locale once a process, and the program's own name matters):
// loads the plug-in through the fake property-sheet host.
//   j82-ui-probe <plug-in's Windows path>
//       prints, one a line, the first page's name, the sheet's title once a
//       page is made, and a message box's Yes and No buttons;
//   j82-ui-probe <plug-in's Windows path> destroy <Windows major version>
//       makes pages 0 and 1 over the fake HAL, destroys page 0 and prints
//       how many HAL objects live.
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/os_version.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "tests/fakes/property_sheet_host/fake_property_sheet_host.h"
#include "tests/ui_proppages/fake_hal.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::u16string clsid = u"{3C6F3A55-2B4E-4F38-9C3A-1D2E3F405162}";
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000", 0,
                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::u16string name = u"Stravo J82";
    RegSetValueExW(key, u"HAL_CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>((clsid.size() + 1) * 2));
    RegSetValueExW(key, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
    if (argc >= 4 && std::string(argv[2]) == "destroy") {
        platform::SetWindowsMajorVersionOverride(static_cast<DWORD>(std::atoi(argv[3])));
        j82test::FakeHalJournal journal;
        {
            j82test::FakeHalRegistration registration(journal);
            j82test::FakePropertySheetHost host(platform::Widen(argv[1]));
            if (!host.Loaded() || host.CreatePage(0, j82test::kFakeHalText, clsid) != 1 ||
                host.CreatePage(1, j82test::kFakeHalText, clsid) != 1) {
                return 5;
            }
            host.DestroyPage(0);
            std::printf("alive %d\n", journal.alive);
            host.DestroyPage(1);
        }
        std::fflush(stdout);
        CoUninitialize();
        return 0;
    }
    {
        j82test::FakePropertySheetHost host(platform::Widen(argv[1]));
        if (!host.Loaded()) return 3;
        std::printf("%s\n", platform::Narrow(host.PageName(0).value_or(u"<none>")).c_str());
        if (host.CreatePage(0, u"no HAL", clsid) != 1) return 4;
        std::printf("%s\n", platform::Narrow(host.SheetTitle()).c_str());
        {
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            std::printf("%s\n%s\n", box.button(QMessageBox::Yes)->text().toStdString().c_str(),
                        box.button(QMessageBox::No)->text().toStdString().c_str());
        }
        host.DestroyPage(0);
    }
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
