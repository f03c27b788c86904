// J82IP's module: its registration, per machine and per user, the path of
// the user-interface module beside the library, and the unload answer.
#include <algorithm>

#include "hal/api/capture_pipeline.h"
#include "hal/api/pyrhal.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/type_info.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "tests/common/coclass_interfaces.h"
#include "tests/common/registry_dump.h"
#include "tests/fakes/capture_pipeline/fake_module_controller.h"
#include "tests/hal_inproc/inproc_fixture.h"

namespace j82test {
namespace {

// Walks seven fixed keys below Software\Classes of the given root and appends their dumps in that
// order, so the expected list in the registration test depends on it. An absent key adds no line,
// which is why an empty result means that none of the seven exists. The Interface key is walked as
// well, though the expected list has no line for it: a registration that wrote it would fail the
// comparison.
std::vector<std::string> DumpClasses(HKEY root)
{
    std::vector<std::string> lines;
    for (const char16_t* path :
         {u"AppID\\{11BEE1B9-FFED-4511-9040-9E15181CE6CB}", u"AppID\\J82IP.DLL", u"PYRHALJ82InProc.PYRHALJ82InProc.1",
          u"PYRHALJ82InProc.PYRHALJ82InProc", u"CLSID\\{0E54940D-BEBE-4CF6-A215-992353136FB9}",
          u"TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}", u"Interface\\{BEF21DE1-B883-4435-B458-1DA05514699D}"})
        DumpRegistryTree(root, std::u16string(u"Software\\Classes\\") + path, path, lines);
    return lines;
}

// The library's path as the loader hands it out.
std::string ModulePathText()
{
    // The path is compared character by character with registry values that use backslashes, so
    // forward slashes from the build are turned round first.
    std::string path = InProcLibraryFile();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class ModuleTest : public testing::Test {
protected:
    // Built with the fixture object before a test body starts and destroyed after the body's
    // locals, so a library or interface pointer declared in a test is gone before it.
    RasterBuffersServer m_buffers;
};

TEST_F(ModuleTest, RegistrationWritesTheAppIdProgIdsClassAndTypeLibrary)
{
    // With false as second argument the library is loaded but not yet registered; the test makes
    // that call itself and can check its result.
    InProcLibrary library(u"", false);
    ASSERT_NE(library.Module(), nullptr);
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    const std::string clsid = "CLSID\\{0E54940D-BEBE-4CF6-A215-992353136FB9}";
    // The whole list is compared in order, so a surplus key or value fails just as a missing one
    // does. A line without indent is a key, an indented one a value of the key above it, and @ is
    // the default value.
    EXPECT_EQ(DumpClasses(HKEY_LOCAL_MACHINE),
              (std::vector<std::string>{
                  "AppID\\{11BEE1B9-FFED-4511-9040-9E15181CE6CB}",
                  "  @ = J82IP",
                  "AppID\\J82IP.DLL",
                  "  AppID = {11BEE1B9-FFED-4511-9040-9E15181CE6CB}",
                  "PYRHALJ82InProc.PYRHALJ82InProc.1",
                  "  @ = PYRHALJ82InProc Class",
                  "PYRHALJ82InProc.PYRHALJ82InProc.1\\CLSID",
                  "  @ = {0E54940D-BEBE-4CF6-A215-992353136FB9}",
                  "PYRHALJ82InProc.PYRHALJ82InProc",
                  "  @ = PYRHALJ82InProc Class",
                  "PYRHALJ82InProc.PYRHALJ82InProc\\CLSID",
                  "  @ = {0E54940D-BEBE-4CF6-A215-992353136FB9}",
                  "PYRHALJ82InProc.PYRHALJ82InProc\\CurVer",
                  "  @ = PYRHALJ82InProc.PYRHALJ82InProc.1",
                  clsid,
                  "  @ = PYRHALJ82InProc Class",
                  clsid + "\\Implemented Categories",
                  clsid + "\\Implemented Categories\\{8457C2BA-C251-4067-96A9-020BBA31B91B}",
                  clsid + "\\InprocServer32",
                  "  @ = " + ModulePathText(),
                  "  ThreadingModel = Both",
                  clsid + "\\ProgID",
                  "  @ = PYRHALJ82InProc.PYRHALJ82InProc.1",
                  clsid + "\\Programmable",
                  clsid + "\\TypeLib",
                  "  @ = {0A4FB025-603B-47BF-97BD-083CA94269BC}",
                  clsid + "\\VersionIndependentProgID",
                  "  @ = PYRHALJ82InProc.PYRHALJ82InProc",
                  "TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}",
                  "TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}\\1.0",
                  "  @ = PYRHALJ82InProc 1.0 Type Library",
                  "TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}\\1.0\\0",
                  "TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}\\1.0\\0\\win64",
                  "  @ = " + ModulePathText(),
                  "TypeLib\\{0A4FB025-603B-47BF-97BD-083CA94269BC}\\1.0\\FLAGS",
                  "  @ = 0",
              }));
    // A machine registration must leave nothing in the user's hive, which would otherwise hide the
    // machine's entries from that user.
    EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty());
    // The project name of the string table.
    WCHAR name[16] = {};
    // LoadStringW returns the number of characters without the terminator: five for J82IP, well
    // inside the 16 the buffer holds.
    EXPECT_EQ(LoadStringW(library.Module(), 100, name, 16), 5);
    EXPECT_EQ(std::u16string(name), u"J82IP");

    ASSERT_EQ(library.Call("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(DumpClasses(HKEY_LOCAL_MACHINE).empty());
    // The shared keys stay.
    HKEY key = nullptr;
    // These parents hold the entries of other software too, so unregistering may delete the
    // library's own subkeys but not the keys above them.
    for (const char16_t* shared :
         {u"Software\\Classes\\AppID", u"Software\\Classes\\CLSID", u"Software\\Classes\\TypeLib"}) {
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, shared, 0, KEY_READ, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

// The library's type library: its class with the HAL interface as default
// and the capture pipeline's interfaces, each found in the library that
// declares it (the imported ones the stand-in supplies).
TEST_F(ModuleTest, TheTypeLibraryNamesTheClassAndItsImportedInterfaces)
{
    CComPtr<ITypeLib> library;
    // No InProcLibrary is made here: the type library is read straight from the file, so the test
    // does not depend on registration.
    ASSERT_EQ(LoadTypeLib(platform::Widen(InProcLibraryFile()).c_str(), &library.p), S_OK);
    BSTR help = nullptr;
    // Index -1 asks for the library's own documentation instead of that of one of its types. The
    // returned string belongs to the caller and is freed below.
    ASSERT_EQ(library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(help), u"PYRHALJ82InProc 1.0 Type Library");
    SysFreeString(help);
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_PYRHALJ82InProc, &coclass.p), S_OK);
    // One entry carries the default flag; 0 for the others means that they are neither default nor
    // event source interfaces.
    const ImplementedInterface expected[] = {
        {&IID_IPYRHAL, IMPLTYPEFLAG_FDEFAULT}, {&IID_IPYRModule, 0}, {&IID_IPYRMemMgr, 0}, {&IID_IPYRUIModule, 0}};
    ExpectImplementedInterfaces(coclass, expected, TYPEFLAG_FDUAL);
}

// "user", whole and in any case, installs for the current user; anything
// else for the machine.
TEST_F(ModuleTest, DllInstallRegistersPerUserOnlyForTheWordUser)
{
    InProcLibrary library(u"", false);
    ASSERT_NE(library.Module(), nullptr);
    for (const char16_t* line : {u"user", u"USER"}) {
        ASSERT_EQ(library.Install(TRUE, line), S_OK);
        // 36 is the length of the list spelled out in the registration test: 4 lines for AppID, 10
        // for the two ProgIDs, 14 for the class and 8 for the type library. Change that list and
        // this number must follow.
        EXPECT_EQ(DumpClasses(HKEY_CURRENT_USER).size(), 36u) << platform::Narrow(line);
        EXPECT_TRUE(DumpClasses(HKEY_LOCAL_MACHINE).empty()) << platform::Narrow(line);
        // Uninstalling has to read the line the same way as installing. If it chose the other
        // hive, the entries would stay and the check below would find them.
        ASSERT_EQ(library.Install(FALSE, line), S_OK);
        EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty()) << platform::Narrow(line);
    }
    // userx begins with the accepted word, so a comparison of the first four characters would fail
    // here. The cast gives both elements one type, without which the braced list could not be
    // deduced.
    for (const char16_t* line : {u"userx", static_cast<const char16_t*>(nullptr)}) {
        const std::string shown = line != nullptr ? platform::Narrow(line) : "null";
        ASSERT_EQ(library.Install(TRUE, line), S_OK);
        EXPECT_EQ(DumpClasses(HKEY_LOCAL_MACHINE).size(), 36u) << shown;
        EXPECT_TRUE(DumpClasses(HKEY_CURRENT_USER).empty()) << shown;
        ASSERT_EQ(library.Install(FALSE, line), S_OK);
        EXPECT_TRUE(DumpClasses(HKEY_LOCAL_MACHINE).empty()) << shown;
    }
}

// Loaded from any folder, the library names the user-interface module in
// that same folder.
TEST_F(ModuleTest, TheUserInterfaceModuleIsBesideTheLibrary)
{
    // The loader finds a module by its base name, so a copy loaded earlier from another folder
    // would answer with that folder's path and the comparison below would say nothing about this
    // one.
    if (GetModuleHandleW(u"J82IP.dll") != nullptr) {
        GTEST_SKIP() << "the library is loaded from the build folder already: run the test in a process of its own";
    }
    const std::u16string folder = u"C:\\Program Files\\Stravo\\Somewhere Else\\";
    InProcLibrary library(folder);
    ASSERT_EQ(library.Registered(), S_OK);
    CComPtr<IPYRUIModule> ui;
    ASSERT_EQ(ui.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    CComBSTR path;
    EXPECT_EQ(ui->DLLPath(&path), S_OK);
    EXPECT_EQ(path.ToString(), folder + u"J82UI.dll");
    // A null out pointer is answered with E_FAIL, not E_POINTER; callers see that exact code.
    EXPECT_EQ(ui->DLLPath(nullptr), E_FAIL);
}

// The module may unload only while none of its objects lives; a class
// object alone does not hold it. The class can be aggregated.
TEST_F(ModuleTest, TheModuleStaysWhileAnObjectLives)
{
    InProcLibrary library;
    ASSERT_EQ(library.Registered(), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_PYRHALJ82InProc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    // The factory is held at this point, so S_OK shows that the answer depends on created objects.
    // The call is a question and unloads nothing itself.
    EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
    {
        // The inner scope releases the object before the answer is asked for again; with hal still
        // held, the later S_OK could not come.
        CComPtr<IPYRHAL> hal;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPYRHAL, reinterpret_cast<void**>(&hal.p)), S_OK);
        EXPECT_EQ(library.Call("DllCanUnloadNow"), S_FALSE);
        // Every interface of the object, and IDispatch through the HAL's.
        for (const IID* iid : {&IID_IDispatch, &IID_IPYRModule, &IID_IPYRMemMgr, &IID_IPYRUIModule}) {
            CComPtr<IUnknown> other;
            EXPECT_EQ(hal->QueryInterface(*iid, reinterpret_cast<void**>(&other.p)), S_OK);
        }
        CComPtr<IUnknown> none;
        // The type library's class does not list this interface, and the object refuses it too.
        EXPECT_EQ(hal->QueryInterface(IID_IPYRHALJ82InProc, reinterpret_cast<void**>(&none.p)), E_NOINTERFACE);
    }
    EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
    // Aggregated: the outer object gets the inner IUnknown.
    CComPtr<IUnknown> outer = capture_pipeline::MakePlainObject();
    // COM lets an aggregated object be created only with IID_IUnknown, and the pointer returned is
    // the inner object's own, not the outer's. Releasing it therefore ends the inner object while
    // the outer one lives on, and the module may unload again.
    CComPtr<IUnknown> inner;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner.p)), S_OK);
    EXPECT_NE(inner, nullptr);
    EXPECT_EQ(library.Call("DllCanUnloadNow"), S_FALSE);
    inner.Release();
    EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
}

}  // namespace
}  // namespace j82test
