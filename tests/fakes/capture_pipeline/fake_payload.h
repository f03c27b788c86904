#pragma once

// The capture pipeline's payload: a raster-block set with its buffer, as
// the pipeline hands it to a source module. It answers the set's interface
// and, when asked to, its block descriptor and block information; every
// call goes to the set it was made over (a recording one shows them).
#include "platform/com/atl/atl.h"

namespace capture_pipeline {

struct PayloadShape {
    bool blocks = true;
    bool descriptor = true;
    bool info = true;
};

// The payload over a set (which keeps its own identity for the calls).
CComPtr<IUnknown> MakePayload(IUnknown* blockSet, PayloadShape shape = {});

}  // namespace capture_pipeline
