/*
 * Checks that Windows module calls work on shared objects of the host. A name ending in .dll finds
 * the .so file of the same name, and the handle then serves for exports, resources and the file
 * name. Loads are counted, so each LoadLibraryW needs its own FreeLibrary. The fixture resets the
 * environment around each test because the search for bare names uses Path, which one test
 * changes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/files.h"
#include "platform/windows.h"
#include "tests/platform_files/module_files.h"

namespace {

using AnswerFunction = int (*)();
using LoadFunction = HMODULE (*)(LPCWSTR);

class Modules : public testing::Test {
protected:
    void SetUp() override { platform::ResetEnvironment(); }
    void TearDown() override { platform::ResetEnvironment(); }
};

// Returns the module's Windows path; a null module stands for the main program. The length comes
// from the call, so a path cut at MAX_PATH comes back cut.
std::u16string FileNameOf(HMODULE module)
{
    WCHAR buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
    return std::u16string(buffer, n);
}

TEST_F(Modules, DllNameLoadsTheSharedObjectWhoseHandleIsItsBaseAddress)
{
    // Differs from the file J82SampleModule.so in both case and extension.
    HMODULE module = LoadLibraryW(u"j82samplemodule.DLL");
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<AnswerFunction>(GetProcAddress(module, "SampleModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // An address inside the module leads back to its handle.
    EXPECT_EQ(platform::ModuleOfAddress(reinterpret_cast<const void*>(answer)), module);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(7), u"XML"), nullptr);

    // Only the module's own exports, not those of the libraries it uses.
    EXPECT_EQ(GetProcAddress(module, "SysAllocString"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);

    // GetModuleHandleW adds no reference. The count goes 1 at the first load, 2 at the second,
    // then 1 and 0 at the two frees, so the third FreeLibrary fails.
    EXPECT_EQ(GetModuleHandleW(u"J82SampleModule.dll"), module);
    const std::u16string path = FileNameOf(module);
    EXPECT_EQ(path.substr(path.rfind(u'\\') + 1), u"J82SampleModule.so");
    EXPECT_EQ(platform::HostPathOf(path), j82test::SampleModulePath());

    EXPECT_EQ(LoadLibraryW(u"J82SampleModule.dll"), module);  // a second reference
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"J82SampleModule.dll"), nullptr);
    // Once unloaded, the old handle must find nothing instead of reading unmapped memory.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(7), u"XML"), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Modules, BareNamesAreSearchedInTheCallersFolderThenThePath)
{
    j82test::CopySampleModule(u"C:\\Vendor", "Caller.so");
    j82test::CopySampleModule(u"C:\\Vendor", "Neighbour.so");
    j82test::CopySampleModule(u"C:\\Program Files\\Common Files\\Lumexa", "OnPath.so");

    // Neither copy is in the test program's own folder or, so far, in a folder on the Path.
    EXPECT_EQ(LoadLibraryW(u"Neighbour.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(u"OnPath.dll"), nullptr);

    // Code of a module finds its neighbours.
    HMODULE caller = LoadLibraryW(u"C:\\Vendor\\Caller.dll");
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(FileNameOf(caller), u"C:\\Vendor\\Caller.so");
    auto load = reinterpret_cast<LoadFunction>(GetProcAddress(caller, "SampleModuleLoad"));
    ASSERT_NE(load, nullptr);
    HMODULE neighbour = load(u"NEIGHBOUR.dll");
    ASSERT_NE(neighbour, nullptr);
    // Both files are copies of one module, yet each loads as a module of its own.
    EXPECT_NE(neighbour, caller);
    EXPECT_EQ(FileNameOf(neighbour), u"C:\\Vendor\\Neighbour.so");

    // The stand-in's Path, with Windows folders mapped into the system root.
    ASSERT_TRUE(SetEnvironmentVariableW(u"Path", u"/nonexistent;C:\\Program Files\\Common Files\\Lumexa\\"));
    HMODULE onPath = LoadLibraryW(u"OnPath.dll");
    ASSERT_NE(onPath, nullptr);
    EXPECT_EQ(FileNameOf(onPath), u"C:\\Program Files\\Common Files\\Lumexa\\OnPath.so");

    for (HMODULE m : {onPath, neighbour, caller}) EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(Modules, SystemLibraryNamesStandForThePlatform)
{
    HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    // Different system names give one and the same handle, while a name the platform doesn't stand
    // for gives null.
    EXPECT_EQ(GetModuleHandleW(u"advapi32.dll"), kernel);
    EXPECT_NE(GetProcAddress(kernel, "GetSystemWow64DirectoryW"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"Mscoree.dll"), nullptr);

    HMODULE version = LoadLibraryW(u"Version.dll");
    EXPECT_EQ(version, kernel);
    EXPECT_NE(GetProcAddress(version, "VerQueryValueW"), nullptr);
    // Balances the LoadLibraryW above; the handles from GetModuleHandleW are not freed.
    EXPECT_TRUE(FreeLibrary(version));

    EXPECT_EQ(GetModuleHandleW(nullptr), platform::MainModuleHandle());
    EXPECT_EQ(platform::HostPathOf(FileNameOf(nullptr)), j82test::ProgramFolder() + "/platform_files_tests");
}

TEST_F(Modules, FileThatIsNotAModuleIsRefused)
{
    const std::string host = platform::HostPathOf(u"C:\\Vendor");
    std::filesystem::create_directories(host);
    // The file exists under the name searched for, so the error must speak of its format and not
    // of a missing module.
    std::ofstream(host + "/Broken.so") << "not a module";
    EXPECT_EQ(LoadLibraryW(u"C:\\Vendor\\Broken.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(Modules, ShortBufferGetsTheCutName)
{
    WCHAR buffer[5];
    // The result equals the buffer size, which marks a cut name: four characters and the closing
    // zero.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[4], 0);
}

}  // namespace
