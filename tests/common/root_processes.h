#pragma once

// The processes a test started in its own system root, and a bounded wait
// for a condition (suites running in parallel start the same programs in
// roots of their own).
#include <functional>
#include <string>
#include <vector>

namespace j82test {

// The processes of this test's system root whose command line names the
// program.
std::vector<int> ProcessesOf(const std::string& program);

// Polls until done answers true, at most ms; false on time-out.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);

}  // namespace j82test
