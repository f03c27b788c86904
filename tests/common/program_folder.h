#pragma once

// Where the test programs, helper programs and test modules are built.
#include <string>

namespace j82test {

// The folder of the running test program.
std::string ProgramFolder();

// Reads a whole text file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace j82test
