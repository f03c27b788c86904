/*
 * Tests the built J82LD.so from outside, once by listing its dynamic symbols with nm and once by
 * loading it and calling Control by name.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/windows.h"

namespace {

// Resolves the running executable through /proc, so the library is found beside it whatever the
// working directory is.
std::filesystem::path BinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

TEST(DriverDeliverable, ExportsOnlyControlAndRead)
{
    const auto lib = BinFolder() / "J82LD.so";
    ASSERT_TRUE(std::filesystem::exists(lib));
    const std::string command = "nm -D --defined-only '" + lib.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), p) != nullptr) {
        std::string s(line.data());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t space = s.rfind(' ');
        // Keeps what follows the last space: a line ending in "T Control" gives "Control".
        // Comparing the whole set makes an extra export fail as surely as a missing one.
        names.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, (std::set<std::string>{"Control", "Read"}));
}

TEST(DriverDeliverable, LoadsAndAnswersThroughItsExports)
{
    // RTLD_NOW resolves the library's function symbols at once, so an unresolved one fails here
    // and not in a later call.
    void* lib = dlopen((BinFolder() / "J82LD.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using ControlFn = int (*)(void*, DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*, BSTR*);
    auto control = reinterpret_cast<ControlFn>(dlsym(lib, "Control"));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(dlsym(lib, "Read"), nullptr);
    BSTR out = nullptr;
    BSTR error = nullptr;
    EXPECT_EQ(control(nullptr, 0x20000003u, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), u"<DeviceList ScannerModel=\"J82\">\r\n</DeviceList>");
    SysFreeString(out);
    EXPECT_EQ(control(nullptr, 0x8000000Fu, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0x800A);
    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
