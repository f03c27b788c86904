#pragma once

// Copies of the test module in the system root, for tests that need it in
// a folder of their choosing or under another name.
#include <filesystem>
#include <string>

#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

inline std::string SampleModulePath() { return ProgramFolder() + "/J82SampleModule.so"; }

// Copies the sample module to windowsFolder\fileName; returns the host path.
inline std::string CopySampleModule(const std::u16string& windowsFolder, const std::string& fileName)
{
    const std::string folder = platform::HostPathOf(windowsFolder);
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/" + fileName;
    std::filesystem::copy_file(SampleModulePath(), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

}  // namespace j82test
