#pragma once

// The boundary Read reports after each chunk: how far the image data it
// handed out reaches.
#include "platform/windows.h"

// The image goes on; more data follows.
constexpr DWORD PYRLLD_BOUNDARY_DATA = 1;
// One side of a duplex page ended, the other has not.
constexpr DWORD PYRLLD_BOUNDARY_END_OF_SIDE = 2;
// The page ended; the next call goes on with the next page.
constexpr DWORD PYRLLD_BOUNDARY_END_OF_PAGE = 3;
// The batch ended, or none is under way; the next call starts a batch.
constexpr DWORD PYRLLD_BOUNDARY_IDLE = 6;
