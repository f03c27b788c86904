/*
 * Sets up the process a HAL fuzz target runs in and stores seed inputs. The system root has to be
 * chosen first, since the fake driver is copied below it and then loaded from there.
 */
#include "tests/hal_service/fuzz/hal_fuzz_setup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "platform/files/windows_path.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"
#include "tests/fakes/lld/fake_lld.h"

namespace hal_fuzz {

void Require(bool condition)
{
    // Unlike assert, this check stays in builds that define NDEBUG.
    if (!condition) std::abort();
}

void PrepareRootWithFakeDriver()
{
    if (std::getenv("J82_SYSROOT") == nullptr) {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        static char root[] = "/tmp/j82-hal-fuzz-root-XXXXXX";
        Require(mkdtemp(root) != nullptr);
        setenv("J82_SYSROOT", root, 1);
    }
    std::u16string folder;
    Require(GetCommonFilesFolder(folder));
    const std::filesystem::path target = platform::HostPathOf(folder + platform::Widen(fake_lld::kDriverInstalledName));
    std::filesystem::create_directories(target.parent_path());
    // A root given from outside may already hold a driver; without overwrite_existing the copy
    // would then throw.
    std::filesystem::copy_file(j82test::ProgramFolder() + "/" + fake_lld::kDriver, target,
                               std::filesystem::copy_options::overwrite_existing);
    // Held for the whole run: the fake is built with the fuzzer's coverage
    // counters, which must not be unmapped when a scanner object frees
    // the library.
    static HMODULE held = LoadLibraryW((folder + platform::Widen(fake_lld::kDriverInstalledName)).c_str());
    Require(held != nullptr);
}

std::string SeedFolder()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* folder = std::getenv("J82_FUZZ_WRITE_SEEDS");
    return folder != nullptr ? folder : "";
}

void WriteSeed(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace hal_fuzz
