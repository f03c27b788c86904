#pragma once

// The processes of the test's own system root (named by J82_SYSROOT or
// HOME in their environment) whose command line names a program: suites running in
// parallel start the same programs in roots of their own.
#include <functional>
#include <string>
#include <vector>

namespace j82test {

std::vector<int> ProcessesOfThisRoot(const std::string& program);
// Polls until done() or ms have passed; done()'s last answer.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

}  // namespace j82test
