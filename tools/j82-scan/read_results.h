#pragma once

// What the driver's Read and Control calls answer that a scanning client
// acts on: the boundary a chunk ends at, and the result codes that are not
// failures of the batch.
#include <string>

#include "platform/windows.h"

namespace j82scan {

// The boundary after a chunk.
constexpr DWORD kBoundaryData = 1;       // more of this side follows
constexpr DWORD kBoundaryEndOfSide = 2;  // a side ended, the other goes on
constexpr DWORD kBoundaryEndOfPage = 3;  // the page ended, another follows
constexpr DWORD kBoundaryIdle = 6;       // no batch under way (it ended)

// New settings were taken with some values adjusted to what the scanner offers.
constexpr DWORD kValueAdjusted = 0x800C;
// The call had no data for this buffer yet; the next call goes on.
constexpr DWORD kResultNoData = 77;

// Whether the driver's error text ("code: text") carries the code.
inline bool ErrorHasCode(const std::string& error, DWORD code)
{
    return error.rfind(std::to_string(code) + ":", 0) == 0;
}

}  // namespace j82scan
