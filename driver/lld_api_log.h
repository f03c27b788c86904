#pragma once

// The export layer's logger: the module-level functions of the driver's
// exports log and trace under "J82 LLD API".
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"

class CLLDApiLog {
    J82_LOG_CLIENT_METHODS(u"J82 LLD API")
};

CLLDApiLog* LLDApiLog();
// Binds the logger afresh to the module's holder: cached level words,
// names and data folder are taken again at the next log call.
void ResetLLDApiLog();
