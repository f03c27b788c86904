// AKJ82's exports: registration, per-user installation and the class
// object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/hardware_interface.h"
#include "platform/base/resources.h"
#include "platform/base/thread_locale.h"
#include "platform/base/wide_string.h"
#include "platform/com/class_factory.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "tests/common/program_folder.h"
#include "tests/common/registry_dump.h"

namespace {

using RegisterFunction = HRESULT (*)();
using InstallFunction = HRESULT (*)(BOOL, LPCWSTR);
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// Dumps a fixed list of keys, in this order, below the classes of the given root. The short path
// labels the lines so that dumps of both roots can be compared. Keys that do not exist add
// nothing, so an empty result means that none of the listed ones is there; keys outside the list
// are not seen.
std::vector<std::string> DumpClasses(HKEY root)
{
    std::vector<std::string> lines;
    for (const char16_t* path :
         {u"AppID\\{146BB43A-A250-4340-989B-BEC569FEE482}", u"AppID\\AKJ82.DLL", u"LumAK4.Hardware.J82",
          u"LumAK4.Hardware.J82.1", u"CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}",
          u"TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}", u"Interface\\{09B12B6B-ED59-40BE-A55E-4FFCDD29197F}"})
        j82test::DumpRegistryTree(root, std::u16string(u"Software\\Classes\\") + path, path, lines);
    return lines;
}

// Loads the built module anew for each test and reaches it only through its exports, the way a COM
// client or a registration tool does.
class AdapterModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = platform::Widen(j82test::ProgramFolder() + "/AKJ82.so");
        m_module = LoadLibraryW(m_path.c_str());
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_module); }

    // The cast to F is unchecked: the caller has to name the signature the export really has.
    // RegisterFunction also serves for DllCanUnloadNow, which likewise takes nothing and returns
    // an HRESULT.
    template <class F>
    F Export(const char* name)
    {
        auto function = reinterpret_cast<F>(GetProcAddress(m_module, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    // Asks the loaded module for its path, since that is what registration is expected to write
    // for the server and the type library. The returned length leaves out the terminator, so it
    // can size the string directly.
    std::string ModulePath()
    {
        WCHAR path[300];
        const DWORD length = GetModuleFileNameW(m_module, path, 300);
        return platform::Narrow(std::u16string(path, length));
    }

    std::u16string m_path;
    HMODULE m_module = nullptr;
};

TEST_F(AdapterModuleTest, RegistersItsAppIdClassTypeLibraryAndCategoryAndUnregistersThem)
{
    ASSERT_EQ(Export<RegisterFunction>("DllRegisterServer")(), S_OK);
    // Registration may work under another thread locale but has to hand the thread back with the
    // one it had.
    EXPECT_EQ(GetThreadLocale(), 0x0409u) << "the locale is restored";
    const std::string module = ModulePath();
    // The whole list is compared, so a surplus key or value below the listed paths fails as well
    // as a missing one. Values are the indented lines, with @ for a key's default value. The
    // interface names the system's Automation marshaler as its proxy, which works from the type
    // library registered beside it.
    EXPECT_EQ(DumpClasses(HKEY_LOCAL_MACHINE),
              (std::vector<std::string>{
                  "AppID\\{146BB43A-A250-4340-989B-BEC569FEE482}",
                  "  @ = AKJ82",
                  "AppID\\AKJ82.DLL",
                  "  AppID = {146BB43A-A250-4340-989B-BEC569FEE482}",
                  "LumAK4.Hardware.J82",
                  "  @ = Scanner_J82 Class",
                  "LumAK4.Hardware.J82\\CLSID",
                  "  @ = {72387F00-6A2E-4E02-809F-A1F58B57F390}",
                  "LumAK4.Hardware.J82\\CurVer",
                  "  @ = LumAK4.Hardware.J82.1",
                  "LumAK4.Hardware.J82.1",
                  "  @ = Scanner_J82 Class",
                  "LumAK4.Hardware.J82.1\\CLSID",
                  "  @ = {72387F00-6A2E-4E02-809F-A1F58B57F390}",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}",
                  "  @ = Scanner_J82 Class",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\Implemented Categories",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\Implemented Categories\\{7E8EE208-5384-4bcf-8DA0-"
                  "5F4ECA43D2A0}",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\InprocServer32",
                  "  @ = " + module,
                  "  ThreadingModel = Apartment",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\ProgID",
                  "  @ = LumAK4.Hardware.J82.1",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\TypeLib",
                  "  @ = {9506DBC5-E5F8-4644-83D3-1B99663FF29C}",
                  "CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\VersionIndependentProgID",
                  "  @ = LumAK4.Hardware.J82",
                  "TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}",
                  "TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}\\1.0",
                  "  @ = J82AK4HAL 1.0 Type Library",
                  "TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}\\1.0\\0",
                  "TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}\\1.0\\0\\win32",
                  "  @ = " + module,
                  "TypeLib\\{9506DBC5-E5F8-4644-83D3-1B99663FF29C}\\1.0\\FLAGS",
                  "  @ = 0",
                  "Interface\\{09B12B6B-ED59-40BE-A55E-4FFCDD29197F}",
                  "  @ = IHardwareInterface",
                  "Interface\\{09B12B6B-ED59-40BE-A55E-4FFCDD29197F}\\ProxyStubClsid32",
                  "  @ = {00020424-0000-0000-C000-000000000046}",
                  "Interface\\{09B12B6B-ED59-40BE-A55E-4FFCDD29197F}\\TypeLib",
                  "  @ = {9506DBC5-E5F8-4644-83D3-1B99663FF29C}",
                  "  Version = 1.0",
              }));
    EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty());

    // The launcher finds the class by its category under the merged view.
    HKEY category = nullptr;
    // The category is spelled with 4BCF here and with 4bcf in the dump above. Registry key names
    // are compared without regard to case, so both reach the same key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                            u"CLSID\\{72387F00-6A2E-4E02-809F-A1F58B57F390}\\Implemented "
                            u"Categories\\{7E8EE208-5384-4BCF-8DA0-5F4ECA43D2A0}",
                            0, KEY_READ, &category),
              ERROR_SUCCESS);
    RegCloseKey(category);

    // The module's internal name in its string table.
    WCHAR name[32] = {};
    // LoadStringW returns the number of characters without the terminator, and ScannerAK4HAL has
    // 13.
    EXPECT_EQ(LoadStringW(m_module, 100, name, 32), 13);
    EXPECT_EQ(std::u16string(name), u"ScannerAK4HAL");

    ASSERT_EQ(Export<RegisterFunction>("DllUnregisterServer")(), S_OK);
    EXPECT_TRUE(DumpClasses(HKEY_LOCAL_MACHINE).empty());
    // The dump covers only two subkeys of AppID and cannot show whether their parent survived.
    // Other programs register below the same key, so it must not go with this module's entries.
    HKEY appId = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\AppID", 0, KEY_READ, &appId), ERROR_SUCCESS)
        << "AppID itself stays";
    RegCloseKey(appId);
}

TEST_F(AdapterModuleTest, InstallForTheUserWritesUnderTheUsersClassesOnly)
{
    const auto install = Export<InstallFunction>("DllInstall");
    // Installed with User and removed with user: the command line is matched without regard to
    // case.
    ASSERT_EQ(install(TRUE, u"User"), S_OK);
    const std::vector<std::string> user = DumpClasses(HKEY_CURRENT_USER);
    // The same number of lines as the full list in the machine-wide test, keys and values counted
    // together.
    EXPECT_EQ(user.size(), 42u);
    EXPECT_TRUE(DumpClasses(HKEY_LOCAL_MACHINE).empty());
    ASSERT_EQ(install(FALSE, u"user"), S_OK);
    EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty());

    // Without the command line, per machine.
    ASSERT_EQ(install(TRUE, nullptr), S_OK);
    EXPECT_EQ(DumpClasses(HKEY_LOCAL_MACHINE).size(), 42u);
    EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty());
}

TEST_F(AdapterModuleTest, ItsClassObjectMakesLauncherInterfaceObjectsThatHoldTheModule)
{
    const auto canUnload = Export<RegisterFunction>("DllCanUnloadNow");
    // Taken before anything is created, so that the later answers can be put down to the objects
    // made here.
    EXPECT_EQ(canUnload(), S_OK);
    void* object = nullptr;
    const auto getClassObject = Export<GetClassObjectFunction>("DllGetClassObject");
    // An interface identifier is passed in place of a class identifier. The module does not know
    // it as a class and must refuse, even though the requested factory interface is right.
    EXPECT_EQ(getClassObject(IID_IHardwareInterface, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_Scanner_J82, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    IHardwareInterface* scanner = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHardwareInterface, reinterpret_cast<void**>(&scanner)), S_OK);
    // The factory is released before the module is asked again, so the S_FALSE that follows is
    // owed to the scanner object alone. Once that is released too, the module may be unloaded.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    scanner->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
