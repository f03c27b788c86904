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

// One answer of the source to an extended-information item.
struct FakeInfo {
    TW_UINT16 itemType = TWTY_UINT32;
    std::int64_t number = 0;
    // For TWTY_HANDLE: the bytes of the global block the answer carries.
    std::string bytes;
};

// A page the source hands over in memory transfers.
struct FakePage {
    TW_INT32 width = 0;
    TW_INT32 length = 0;
    TW_INT16 bitsPerPixel = 24;
    TW_INT16 pixelType = TWPT_RGB;
    TW_UINT16 compression = TWCP_NONE;
    std::int64_t resolution = 300 * 65536;  // 16.16
    std::vector<unsigned char> data;        // the image bytes, in transfer order
    // The length of the rows in data, as the source announces it in every
    // memory transfer (0: the pixels' bytes padded to whole 32-bit words).
    // An uncompressed page goes over in whole rows only.
    TW_UINT32 bytesPerRow = 0;
    // Extended information by item id: the n-th ask of an id in one call
    // gets the n-th answer; an id without answers is not supported.
    std::map<TW_UINT16, std::vector<FakeInfo>> info;
    TW_UINT16 transferCondition = 0;  // non-zero: every transfer fails with it
    bool cancelAfterFirstTransfer = false;
    TW_UINT32 overreport = 0;  // BytesWritten claims this many bytes more than were written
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
    // The pages of the feeder, the one being transferred, and the end-of-job
    // value of every end of transfer.
    std::vector<FakePage> pages;
    size_t page = 0;
    size_t pageOffset = 0;
    TW_UINT32 endOfJob = 0;
    bool extInfoFails = false;
    // The buffer limits DAT_SETUPMEMXFER announces; a memory transfer whose
    // Length lies outside them fails with TWCC_BADVALUE.
    TW_UINT32 minBufSize = 16;
    TW_UINT32 maxBufSize = 0x100000;
    TW_UINT32 preferredBufSize = 0x10000;
    // The source's own TWAIN state toward each application (by its
    // identity's Id; 3, loaded and not open, until it opens), and every
    // triplet that broke the standard's rules: sent in a state that does not
    // allow it (answered TWCC_SEQERROR) or outside the announced buffer
    // limits.
    std::map<TW_UINT32, int> states;
    std::vector<std::string> violations;
    // Called while the source processes a window message that is not its
    // own (the message is then left to the application).
    void (*onForeignEvent)(void* context) = nullptr;
    void* onForeignEventContext = nullptr;
};

// The script of the loaded fake (one per process), reset to its defaults.
using FakeTwainSourceScriptFunction = FakeTwainScript* (*)();
using FakeTwainSourceResetFunction = void (*)();
