#pragma once

// The recording wrappers: each holds a real component, records every call
// in the log (call_log.h) and forwards it. A component handed to another
// one (AttachBuffer, CopyFrom, CopyTo) reaches it unwrapped, so the real
// components' calls among themselves are not recorded.
#include <memory>
#include <string>

#include "platform/com/com.h"
#include "tests/fakes/recording_rasterbuffers/call_log.h"

namespace recording_rasterbuffers {

// Wraps a real VBuffer, RasterBlocks or RasterBlockDescriptor (by the class
// asked for) and hands out the interface iid of the wrapper.
HRESULT WrapComponent(REFCLSID clsid, IUnknown* real, const std::shared_ptr<CallLog>& log, REFIID iid, void** wrapper);

}  // namespace recording_rasterbuffers
