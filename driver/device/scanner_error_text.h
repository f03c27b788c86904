#pragma once

// The English messages of the scanner error codes and the transport codes.
#include <string>

#include "platform/windows.h"

std::u16string GetErrorText(DWORD code);
