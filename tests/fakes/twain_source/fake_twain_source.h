#pragma once

// A scripted TWAIN data source, built as a module with DS_Entry (and as one
// without). Tests load it, reach its script through FakeTwainSourceScript()
// and read what the session asked of it in the trace.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/twain/twain.h"

struct FakeCapability {
    TW_UINT16 itemType = TWTY_UINT16;
    TW_UINT16 conType = TWON_ONEVALUE;  // what MSG_GET and MSG_GETCURRENT answer with
    // Items as raw numbers (16.16 for TWTY_FIX32); a range holds min, max,
    // step, default and current.
    std::vector<std::int64_t> items{0};
    TW_UINT32 currentIndex = 0;
    std::vector<std::string> texts;  // string item types
    // Failures (condition codes; 0 for none).
    TW_UINT16 setFailure = 0;
    TW_UINT16 getFailure = 0;
    // Values a set accepts (empty: any); others fail with TWCC_BADVALUE.
    std::vector<std::int64_t> accepted;
    // A current value that differs from what was set.
    bool readBackDiffers = false;
    // Items the container claims beyond those it holds.
    TW_UINT32 extraClaimedItems = 0;
    bool noContainer = false;
    bool throwOnAccess = false;
};

enum class EnableOutcome { XferReadyAtOnce, XferReadyPosted, CloseRequest, Never, Cancel, Failure };

struct FakeTwainScript {
    // Identity.
    bool ds2 = true;
    TW_UINT32 identityId = 7;
    bool identityFails = false;
    // Open and close.
    TW_UINT16 openCondition = 0;  // non-zero: MSG_OPENDS fails with it
    bool entryPointFails = false;
    // Enabling.
    EnableOutcome enable = EnableOutcome::XferReadyAtOnce;
    TW_UINT16 enableCondition = TWCC_BUMMER;
    // Capabilities by id; a capability not listed accepts any set and
    // answers what was set, and one never set answers TWCC_CAPUNSUPPORTED.
    std::map<TW_UINT16, FakeCapability> caps;
    // Custom messages (0x8002 to 0x8004): their return code and condition.
    TW_UINT16 customMessageCode = TWRC_SUCCESS;
    TW_UINT16 customMessageCondition = 0;
    // The condition the status call reports, and whether the status call
    // itself fails.
    TW_UINT16 lastCondition = 0;
    bool statusFails = false;
    // What the session gave and asked.
    bool entryPointsGiven = false;
    TW_ENTRYPOINT entryPoints{};
    TW_IDENTITY application{};
    TW_IDENTITY identity{};
    std::vector<std::string> trace;
    TW_UINT32 postedMessage = 0;  // the window message the source posts for XferReadyPosted
};

// The script of the loaded fake (one per process), reset to its defaults.
using FakeTwainSourceScriptFunction = FakeTwainScript* (*)();
using FakeTwainSourceResetFunction = void (*)();
