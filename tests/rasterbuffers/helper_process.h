#pragma once

// The helper program of the raster-buffer tests (rasterbuffers_helper.cpp).
#include <string>

#include "platform/base/win_types.h"

namespace j82test {

// Runs j82-rasterbuffers-helper with the arguments in the test's system
// root and answers its exit code (259 when it did not end within 60 s).
DWORD RunHelper(const std::string& arguments);

}  // namespace j82test
