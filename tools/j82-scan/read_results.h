#pragma once

// What the driver's Read and Control calls answer that a scanning client
// acts on: the boundary a chunk ends at (lld_boundary_codes.h), and the
// result codes that are not failures of the batch (LLD_ERR_VALUE_ADJUSTED,
// LLD_RESULT_NO_DATA), found in the driver's error text.
#include <string>

#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "platform/windows.h"

namespace j82scan {

// Whether the driver's error text ("code: text") carries the code.
inline bool ErrorHasCode(const std::string& error, DWORD code)
{
    return error.rfind(std::to_string(code) + ":", 0) == 0;
}

}  // namespace j82scan
