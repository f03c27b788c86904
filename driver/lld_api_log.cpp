/*
 * Keeps one shared logger, created on first use, and rebinds it.
 */
#include "driver/lld_api_log.h"

CLLDApiLog* LLDApiLog()
{
    static CLLDApiLog log;
    return &log;
}

void ResetLLDApiLog() { LLDApiLog()->SetLogObject2(GetLogObjectHolder()); }
