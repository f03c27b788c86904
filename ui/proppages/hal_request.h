#pragma once

// One IPYRHAL::Control request of the pages: an optional input text, an
// optional output text, and two empty VARIANTs.
#include <string>

#include "hal/api/pyrhal.h"

// xmlIn null sends no text; xmlOut null drops the answer's text.
HRESULT HalRequest(IPYRHAL* hal, LONG code, const std::u16string* xmlIn, std::u16string* xmlOut);
