/*
 * Takes the folder from the link to the running executable, not from the working directory, and
 * reads files in binary so their bytes arrive unchanged.
 */
#include "tests/common/program_folder.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace j82test {

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero; only its count says where the path ends.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace j82test
