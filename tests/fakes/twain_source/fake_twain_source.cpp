// The scripted TWAIN data source.
#include "tests/fakes/twain_source/fake_twain_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/base/global_memory.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/sync/messages.h"

namespace {

// Both the settings a test makes and the progress of the session (page, offset, states, trace)
// live here. The test reaches it through FakeTwainSourceScript.
FakeTwainScript* g_script = new FakeTwainScript();

// The script goes with the module.
struct ScriptOwner {
    // Runs when the module's static objects are destroyed; a pointer the test got from
    // FakeTwainSourceScript is dead from then on.
    ~ScriptOwner()
    {
        delete g_script;
        g_script = nullptr;
    }
} g_scriptOwner;
// The state toward the application of the call being served.
int* g_state = nullptr;
// Enable posts this to the calling thread, and DAT_EVENT recognises it when the application passes
// the message back.
constexpr UINT kPostedSourceMessage = 0x0400 + 0x42;  // WM_USER + 0x42

// Bytes one item takes in a container. The string sizes include room for the terminator and
// padding, and the 16-bit types and TWTY_BOOL take the default of 2.
unsigned ItemBytes(TW_UINT16 type)
{
    switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    default: return 2;
    }
}

const char* TypeName(TW_UINT16 type)
{
    // Indexed by the TWTY_ value itself, so the order must follow the numbering from TWTY_INT8 = 0
    // to TWTY_STR255 = 12.
    static const char* const names[] = {"INT8",  "INT16", "INT32", "UINT8", "UINT16", "UINT32", "BOOL",
                                        "FIX32", "FRAME", "STR32", "STR64", "STR128", "STR255"};
    return type < 13 ? names[type] : "?";
}

const char* ContainerName(TW_UINT16 type)
{
    switch (type) {
    case TWON_ARRAY: return "ARRAY";
    case TWON_ENUMERATION: return "ENUM";
    case TWON_ONEVALUE: return "ONE";
    case TWON_RANGE: return "RANGE";
    default: return "?";
    }
}

// Numbers travel through this source as 64-bit raw values. A TWTY_FIX32 is held in 65536ths, so
// raw 98304 prints as "1.5000", while other types print as plain integers.
std::string NumberText(TW_UINT16 type, std::int64_t raw)
{
    char text[48];
    if (type == TWTY_FIX32) std::snprintf(text, sizeof text, "%.4f", static_cast<double>(raw) / 65536.0);
    else std::snprintf(text, sizeof text, "%lld", static_cast<long long>(raw));
    return text;
}

std::int64_t ReadRaw(const unsigned char* bytes, TW_UINT16 type)
{
    switch (type) {
    case TWTY_INT8: return static_cast<TW_INT8>(bytes[0]);
    case TWTY_UINT8: return bytes[0];
    case TWTY_INT16: return static_cast<TW_INT16>(TwReadUInt16(bytes, 0));
    case TWTY_INT32: return static_cast<TW_INT32>(TwReadUInt32(bytes, 0));
    case TWTY_UINT32: return TwReadUInt32(bytes, 0);
    // The whole part is signed and the fraction is added to it unsigned: -0.5 is stored as whole
    // -1 and fraction 32768, giving -65536 + 32768 = -32768.
    case TWTY_FIX32:
        return static_cast<std::int64_t>(static_cast<TW_INT16>(TwReadUInt16(bytes, 0))) * 65536 +
               TwReadUInt16(bytes, 2);
    default: return TwReadUInt16(bytes, 0);
    }
}

// The inverse of ReadRaw. For a TWTY_FIX32 the shift rounds down, so -32768 splits into whole -1
// and fraction 32768 again.
void WriteRaw(unsigned char* bytes, TW_UINT16 type, std::int64_t raw)
{
    switch (ItemBytes(type)) {
    case 1: bytes[0] = static_cast<unsigned char>(raw); break;
    case 4:
        if (type == TWTY_FIX32) {
            TwWriteUInt16(bytes, 0, static_cast<TW_UINT16>(raw >> 16));
            TwWriteUInt16(bytes, 2, static_cast<TW_UINT16>(raw & 0xFFFF));
        } else {
            TwWriteUInt32(bytes, 0, static_cast<TW_UINT32>(raw));
        }
        break;
    default: TwWriteUInt16(bytes, 0, static_cast<TW_UINT16>(raw)); break;
    }
}

// The row length a page's memory transfers announce.
TW_UINT32 FakeRowBytes(const FakePage& page)
{
    if (page.bytesPerRow != 0) return page.bytesPerRow;
    // Bits are rounded up to bytes, then to a multiple of four: 10 pixels of 24 bits need 30 bytes
    // and give a row of 32. The minimum of 1 keeps the divisions by the row length in
    // DAT_IMAGEMEMXFER valid for a page of width 0.
    const auto pixelBytes = static_cast<TW_UINT32>((page.width * page.bitsPerPixel + 7) / 8);
    return std::max<TW_UINT32>(1, (pixelBytes + 3) / 4 * 4);
}

// Uses the application's allocator once DAT_ENTRYPOINT has delivered one, otherwise global memory,
// which GHND makes movable and zero-filled. The handle goes out in an answer and is not freed
// here, so releasing it falls to the application.
TW_HANDLE Allocate(TW_UINT32 size)
{
    if (g_script->entryPointsGiven && g_script->entryPoints.DSM_MemAllocate != nullptr)
        return g_script->entryPoints.DSM_MemAllocate(size);
    return GlobalAlloc(GHND, size);
}

// Keeps the condition code for the DAT_STATUS query that follows a failure. Paths that return
// TWRC_FAILURE directly leave the earlier code in place.
TW_UINT16 Fail(TW_UINT16 condition)
{
    g_script->lastCondition = condition;
    return TWRC_FAILURE;
}

void Trace(const std::string& line) { g_script->trace.push_back(line); }

// Four hexadecimal digits, as in "0100" for 0x0100. Trace lines use it for message codes as well
// as capabilities.
std::string CapName(TW_UINT16 cap)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", cap);
    return text;
}

// The container a MSG_GET or MSG_GETCURRENT answers.
TW_UINT16 AnswerCapability(TW_CAPABILITY& capability, bool current)
{
    const auto found = g_script->caps.find(capability.Cap);
    if (found == g_script->caps.end()) return Fail(TWCC_CAPUNSUPPORTED);
    const FakeCapability& cap = found->second;
    // Nothing in this source catches the exception, so it leaves DS_Entry and reaches the caller.
    if (cap.throwOnAccess) throw std::runtime_error("source failure");
    if (cap.getFailure != 0) return Fail(cap.getFailure);
    // Success with a null handle: the application must check the container and not just the return
    // code.
    if (cap.noContainer) {
        capability.hContainer = nullptr;
        return TWRC_SUCCESS;
    }
    // The string types are numbered consecutively, so a range test finds them. They take their
    // values from texts, the others from items.
    const bool text = cap.itemType >= TWTY_STR32 && cap.itemType <= TWTY_STR255;
    const size_t count = text ? cap.texts.size() : cap.items.size();
    const unsigned item = ItemBytes(cap.itemType);
    TW_UINT16 container = cap.conType;
    if (current && container == TWON_ARRAY) container = TWON_ARRAY;
    size_t size = 0;
    switch (container) {
    // The item field of a one-value container is 32 bits wide, so a smaller type still gets 4
    // bytes.
    case TWON_ONEVALUE: size = kTwOneValueItem + (item < 4 ? 4 : item); break;
    case TWON_ARRAY: size = kTwArrayItems + count * item; break;
    case TWON_ENUMERATION: size = kTwEnumItems + count * item; break;
    case TWON_RANGE: size = sizeof(TW_RANGE); break;
    // An unknown container type gets room for just the item type, which is written below whatever
    // the container.
    default: size = 2; break;
    }
    const TW_HANDLE handle = Allocate(static_cast<TW_UINT32>(size));
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    TwWriteUInt16(bytes, 0, cap.itemType);
    // Writes the value at index into the container at a byte offset. The value must exist, so a
    // one-value capability needs at least one entry at currentIndex.
    auto put = [&](unsigned offset, size_t index) {
        if (text) {
            // A longer text is cut so that the last byte of the item stays untouched, as a zero if
            // the block came zero-filled.
            std::memcpy(bytes + offset, cap.texts[index].data(), std::min<size_t>(cap.texts[index].size(), item - 1));
        } else {
            std::int64_t raw = cap.items[index];
            // Answers one whole unit more than is stored, so a set of 300 reads back as 301. For
            // TWTY_FIX32 one unit is 65536 in raw form. The stored value does not change.
            if (cap.readBackDiffers) raw += cap.itemType == TWTY_FIX32 ? 65536 : 1;
            WriteRaw(bytes + offset, cap.itemType, raw);
        }
    };
    switch (container) {
    case TWON_ONEVALUE: put(kTwOneValueItem, cap.currentIndex); break;
    case TWON_ARRAY:
        // The count can be made to claim more items than the block was sized and filled for: 3
        // items with extraClaimedItems 2 announce 5.
        TwWriteUInt32(bytes, kTwArrayNumItems, static_cast<TW_UINT32>(count) + cap.extraClaimedItems);
        for (size_t i = 0; i < count; ++i) put(kTwArrayItems + static_cast<unsigned>(i * item), i);
        break;
    case TWON_ENUMERATION:
        TwWriteUInt32(bytes, kTwEnumNumItems, static_cast<TW_UINT32>(count) + cap.extraClaimedItems);
        TwWriteUInt32(bytes, kTwEnumCurrentIndex, cap.currentIndex);
        TwWriteUInt32(bytes, kTwEnumDefaultIndex, 0);
        for (size_t i = 0; i < count; ++i) put(kTwEnumItems + static_cast<unsigned>(i * item), i);
        break;
    case TWON_RANGE:
        // The five values go in the structure's order, four bytes apart, and the last is the
        // current one, which SetCapability updates at index 4. With fewer items the remaining
        // fields are not written.
        for (size_t i = 0; i < 5 && i < cap.items.size(); ++i) put(kTwRangeMin + static_cast<unsigned>(4 * i), i);
        break;
    default: break;
    }
    GlobalUnlock(handle);
    capability.ConType = container;
    capability.hContainer = handle;
    return TWRC_SUCCESS;
}

// Reads the container, records the request in the trace and only then decides whether to accept
// it, so refused values show in the trace too. The container stays the caller's: it is locked and
// unlocked but not freed.
TW_UINT16 SetCapability(const TW_CAPABILITY& capability)
{
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(capability.hContainer));
    // A null or invalid handle ends here, before anything is traced.
    if (bytes == nullptr) return Fail(TWCC_LOWMEMORY);
    const TW_UINT16 type = TwReadUInt16(bytes, 0);
    const bool text = type >= TWTY_STR32 && type <= TWTY_STR255;
    std::string line =
        "set " + CapName(capability.Cap) + " " + TypeName(type) + " " + ContainerName(capability.ConType);
    std::int64_t raw = 0;
    std::string value;
    bool empty = false;
    // The line is joined by append: a literal + temporary string draws a false
    // -Wrestrict from g++ 12 at -O2 and above.
    if (capability.ConType == TWON_ONEVALUE) {
        if (text) {
            const char* start = reinterpret_cast<const char*>(bytes + kTwOneValueItem);
            // The search for the terminator stops at the item size, so an unterminated string does
            // not run on past its field.
            value = std::string(start, strnlen(start, ItemBytes(type)));
            // The real size of the block goes into the trace, so a test can check how much the
            // application allocated for the string.
            const SIZE_T size = GlobalSize(capability.hContainer);
            line.append(" \"").append(value).append("\" size ").append(std::to_string(size));
        } else {
            raw = ReadRaw(bytes + kTwOneValueItem, type);
            line.append(" ").append(NumberText(type, raw));
        }
    } else if (capability.ConType == TWON_ARRAY) {
        const TW_UINT32 count = TwReadUInt32(bytes, kTwArrayNumItems);
        // An empty array has no first item to read. It is traced as "[]" and, if accepted, leaves
        // the stored values alone.
        empty = count == 0;
        if (!empty) raw = ReadRaw(bytes + kTwArrayItems, type);
        if (empty) {
            line += " []";
        } else {
            line.append(" [").append(NumberText(type, raw)).append("]");
        }
    } else if (capability.ConType == TWON_ENUMERATION) {
        // The first item stands for the whole enumeration, both in the trace and as the new value.
        raw = ReadRaw(bytes + kTwEnumItems, type);
        line.append(" {").append(NumberText(type, raw)).append("}");
    }
    GlobalUnlock(capability.hContainer);
    Trace(line);

    // The lookup adds an entry for a capability the script did not list, so a later get finds it
    // instead of answering TWCC_CAPUNSUPPORTED.
    FakeCapability& cap = g_script->caps[capability.Cap];
    if (cap.throwOnAccess) throw std::runtime_error("source failure");
    if (cap.setFailure != 0) return Fail(cap.setFailure);
    // An empty accepted list lets every number through, and texts are not checked. An empty array
    // is compared as 0, the value raw starts with.
    if (!text && !cap.accepted.empty()) {
        bool ok = false;
        for (const std::int64_t a : cap.accepted) ok = ok || a == raw;
        if (!ok) return Fail(TWCC_BADVALUE);
    }
    if (text) {
        // A text already in the list becomes the current one; a new one is appended first, and
        // index then points at it.
        size_t index = 0;
        while (index < cap.texts.size() && cap.texts[index] != value) ++index;
        if (index == cap.texts.size()) cap.texts.push_back(value);
        cap.currentIndex = static_cast<TW_UINT32>(index);
        cap.itemType = type;
        return TWRC_SUCCESS;
    }
    if (empty) return TWRC_SUCCESS;
    cap.itemType = type;
    if (cap.conType == TWON_RANGE) {
        // Index 4 is the current value of a range; the limits and the step stay as scripted.
        if (cap.items.size() >= 5) cap.items[4] = raw;
        return TWRC_SUCCESS;
    }
    // With the items 1, 2 and 4, setting 4 moves currentIndex to 2, while setting 8 appends it and
    // moves currentIndex to 3. The first match wins if a value occurs twice.
    for (size_t i = 0; i < cap.items.size(); ++i) {
        if (cap.items[i] == raw && cap.conType != TWON_ONEVALUE) {
            cap.currentIndex = static_cast<TW_UINT32>(i);
            return TWRC_SUCCESS;
        }
    }
    if (cap.conType == TWON_ONEVALUE || cap.items.empty()) {
        // A one-value capability holds a single value, so the new one replaces it. An empty list
        // of another container type starts the same way.
        cap.items = {raw};
        cap.currentIndex = 0;
    } else {
        cap.items.push_back(raw);
        cap.currentIndex = static_cast<TW_UINT32>(cap.items.size() - 1);
    }
    return TWRC_SUCCESS;
}

void NotifyManager(TW_UINT16 message)
{
    // The state changes before the callback, because the application may start its transfer calls
    // from inside it and these are checked against state 6.
    if (message == MSG_XFERREADY) *g_state = 6;
    // Without an entry point the notice is dropped, but the state has already moved.
    if (!g_script->entryPointsGiven || g_script->entryPoints.DSM_Entry == nullptr) return;
    g_script->entryPoints.DSM_Entry(&g_script->identity, &g_script->application, DG_CONTROL, DAT_NULL, message,
                                    nullptr);
}

TW_UINT16 Enable()
{
    const EnableOutcome outcome = g_script->enable;
    // State 5 is set before the outcome is played, since NotifyManager may raise it to 6 straight
    // away. Cancel and failure leave the source in state 4.
    if (outcome != EnableOutcome::Cancel && outcome != EnableOutcome::Failure) *g_state = 5;
    switch (outcome) {
    case EnableOutcome::XferReadyAtOnce: NotifyManager(MSG_XFERREADY); return TWRC_SUCCESS;
    case EnableOutcome::XferReadyPosted:
        g_script->postedMessage = kPostedSourceMessage;
        // The source stays in state 5 until the application's message loop passes this message to
        // DAT_EVENT, which then announces the transfer.
        PostThreadMessageW(GetCurrentThreadId(), kPostedSourceMessage, 0, 0);
        return TWRC_SUCCESS;
    case EnableOutcome::CloseRequest: NotifyManager(MSG_CLOSEDSREQ); return TWRC_SUCCESS;
    // The source counts as enabled but sends no notice, so the application waits.
    case EnableOutcome::Never: return TWRC_SUCCESS;
    case EnableOutcome::Cancel: return TWRC_CANCEL;
    case EnableOutcome::Failure: return Fail(g_script->enableCondition);
    }
    return TWRC_SUCCESS;
}

// Brings the two halves to the raw scale of ReadRaw: whole 8 and fraction 32768 make 557056,
// printed as "8.5000".
std::string FixText(const TW_FIX32& value)
{
    return NumberText(TWTY_FIX32, static_cast<std::int64_t>(value.Whole) * 65536 + value.Frac);
}

// Serves the DG_CONTROL triplets. DS_Entry has already checked the state, so the cases only
// perform the move to the next one.
TW_UINT16 Control(TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    switch (dataType) {
    case DAT_IDENTITY:
        if (message == 0x8001) {
            if (g_script->identityFails) return TWRC_FAILURE;
            auto* identity = static_cast<TW_IDENTITY*>(data);
            std::memset(identity, 0, sizeof *identity);
            identity->Id = g_script->identityId;
            identity->SupportedGroups = DG_CONTROL | DG_IMAGE | (g_script->ds2 ? DF_DS2 : 0);
            std::snprintf(identity->ProductName, sizeof identity->ProductName, "%s", "Fake Source");
            // Kept as the origin that NotifyManager names when it calls the application's
            // DSM_Entry, so this request has to come before a notice can carry the identity.
            g_script->identity = *identity;
            return TWRC_SUCCESS;
        }
        if (message == MSG_OPENDS) {
            Trace("open");
            // A refused open leaves the state at 3, so the application may try again.
            if (g_script->openCondition != 0) return Fail(g_script->openCondition);
            *g_state = 4;
            return TWRC_SUCCESS;
        }
        if (message == MSG_CLOSEDS) {
            Trace("close");
            *g_state = 3;
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    case DAT_ENTRYPOINT: {
        if (g_script->entryPointFails) return Fail(TWCC_BUMMER);
        // Copied, because the caller's structure need not outlive the call. From here on Allocate
        // and NotifyManager use these functions.
        std::memcpy(&g_script->entryPoints, data, sizeof g_script->entryPoints);
        g_script->entryPointsGiven = true;
        return TWRC_SUCCESS;
    }
    case DAT_STATUS: {
        if (g_script->statusFails) return TWRC_FAILURE;
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = g_script->lastCondition;
        status->Data = 0;
        // Reading the condition clears it, so a second query without a new failure answers 0.
        g_script->lastCondition = 0;
        return TWRC_SUCCESS;
    }
    case DAT_CAPABILITY: {
        auto* capability = static_cast<TW_CAPABILITY*>(data);
        if (message == MSG_SET) return SetCapability(*capability);
        if (message == MSG_GET || message == MSG_GETCURRENT)
            return AnswerCapability(*capability, message == MSG_GETCURRENT);
        return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_USERINTERFACE:
        if (message == MSG_ENABLEDS) {
            const auto* ui = static_cast<const TW_USERINTERFACE*>(data);
            Trace("enable ui " + std::to_string(ui->ShowUI) + " modal " + std::to_string(ui->ModalUI));
            return Enable();
        }
        if (message == MSG_DISABLEDS) {
            Trace("disable");
            *g_state = 4;
            return TWRC_SUCCESS;
        }
        // Every other user-interface message is taken as a custom one: the trace notes whether
        // data came with it, and the script chooses the answer.
        Trace("message " + CapName(message) + (data == nullptr ? " null" : " data"));
        if (g_script->customMessageCode == TWRC_FAILURE) return Fail(g_script->customMessageCondition);
        return g_script->customMessageCode;
    case DAT_EVENT: {
        auto* event = static_cast<TW_EVENT*>(data);
        const auto* msg = static_cast<const MSG*>(event->pEvent);
        // Anything but the message Enable posted is foreign. The hook lets a test act in the
        // middle of the application's message loop, and TWRC_NOTDSEVENT tells the application to
        // dispatch the message itself.
        if (msg == nullptr || g_script->postedMessage == 0 || msg->message != g_script->postedMessage) {
            if (g_script->onForeignEvent != nullptr) g_script->onForeignEvent(g_script->onForeignEventContext);
            return TWRC_NOTDSEVENT;
        }
        // Cleared before the notice so that the posted message counts once; the same number
        // arriving again is foreign.
        g_script->postedMessage = 0;
        NotifyManager(MSG_XFERREADY);
        // The notice is given both through the callback and in the event structure, so an
        // application listening to either one learns of it.
        event->TWMessage = MSG_XFERREADY;
        return TWRC_DSEVENT;
    }
    case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        const size_t pages = g_script->pages.size();
        // Ending a transfer steps to the next page, any other message drops all that remain. With
        // three pages, ending the first answers 2 and stays in state 6; a reset answers 0 and goes
        // back to state 5.
        if (message == MSG_ENDXFER) {
            Trace("endxfer");
            if (g_script->page < pages) ++g_script->page;
        } else {
            Trace("resetxfer");
            g_script->page = pages;
        }
        // The next page starts from its first byte, even if the last one was broken off halfway.
        g_script->pageOffset = 0;
        const auto count = static_cast<TW_UINT16>(pages - std::min(g_script->page, pages));
        pending->Count = count;
        pending->EOJ = g_script->endOfJob;
        *g_state = message == MSG_ENDXFER && count != 0 ? 6 : 5;
        return TWRC_SUCCESS;
    }
    case DAT_SETUPMEMXFER: {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        Trace("setupmemxfer");
        // The application must pick a buffer within these limits; DAT_IMAGEMEMXFER holds it to
        // them.
        setup->MinBufSize = g_script->minBufSize;
        setup->MaxBufSize = g_script->maxBufSize;
        setup->Preferred = g_script->preferredBufSize;
        return TWRC_SUCCESS;
    }
    case DAT_CUSTOMDSDATA: {
        const auto* custom = static_cast<const TW_CUSTOMDSDATA*>(data);
        Trace("customdata " + std::to_string(custom->InfoLength));
        return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Image(TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    switch (dataType) {
    case DAT_IMAGELAYOUT: {
        auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
        if (message == MSG_SET) {
            Trace("layout " + FixText(layout->Frame.Left) + " " + FixText(layout->Frame.Top) + " " +
                  FixText(layout->Frame.Right) + " " + FixText(layout->Frame.Bottom) + " " +
                  std::to_string(layout->DocumentNumber) + " " + std::to_string(layout->PageNumber) + " " +
                  std::to_string(layout->FrameNumber));
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_IMAGEINFO: {
        // Once all pages are ended there is no current page to describe.
        if (g_script->page >= g_script->pages.size()) return Fail(TWCC_SEQERROR);
        const FakePage& page = g_script->pages[g_script->page];
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        // The page's resolution is in 65536ths: 300 is held as 19660800 and splits into whole 300
        // and fraction 0.
        info->XResolution =
            TW_FIX32{static_cast<TW_INT16>(page.resolution >> 16), static_cast<TW_UINT16>(page.resolution & 0xFFFF)};
        info->YResolution = info->XResolution;
        info->ImageWidth = page.width;
        info->ImageLength = page.length;
        info->SamplesPerPixel = page.pixelType == TWPT_RGB ? 3 : 1;
        info->BitsPerPixel = page.bitsPerPixel;
        info->PixelType = page.pixelType;
        info->Compression = page.compression;
        return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER: {
        if (g_script->page >= g_script->pages.size()) return Fail(TWCC_SEQERROR);
        FakePage& page = g_script->pages[g_script->page];
        auto* transfer = static_cast<TW_IMAGEMEMXFER*>(data);
        // The structure is 2-byte packed: its 32-bit fields are read and
        // written as values, never bound to references.
        const TW_UINT32 length = transfer->Memory.Length;
        // Length and flags are traced before any check, so refused transfers appear in the trace
        // as well.
        const TW_UINT32 flags = transfer->Memory.Flags;
        Trace("memxfer " + std::to_string(length) + " flags " + std::to_string(flags));
        // A buffer outside the announced limits breaks the protocol, so it is noted as a violation
        // for the test in addition to failing the call.
        if (length < g_script->minBufSize || length > g_script->maxBufSize) {
            g_script->violations.push_back("memxfer " + std::to_string(length) + " outside " +
                                           std::to_string(g_script->minBufSize) + ".." +
                                           std::to_string(g_script->maxBufSize));
            return Fail(TWCC_BADVALUE);
        }
        // Checked before the state moves, so a scripted failure leaves the state as it was.
        if (page.transferCondition != 0) return Fail(page.transferCondition);
        *g_state = 7;
        // The offset is above 0 only after a call has delivered bytes, so the first transfer
        // succeeds and the next one is cancelled.
        if (page.cancelAfterFirstTransfer && g_script->pageOffset > 0) return TWRC_CANCEL;
        const TW_UINT32 rowBytes = FakeRowBytes(page);
        const size_t left = page.data.size() - g_script->pageOffset;
        // With rows of 32 bytes, 320 bytes left and a buffer of 100, the count falls from 100 to
        // 96, which is three rows. When the rest fits into the buffer it goes over unrounded.
        size_t count = std::min<size_t>(left, length);
        // Uncompressed data goes over in whole rows only.
        if (page.compression == TWCP_NONE && count < left) count = count / rowBytes * rowBytes;
        if (count > 0) std::memcpy(transfer->Memory.TheMem, page.data.data() + g_script->pageOffset, count);
        transfer->Compression = page.compression;
        transfer->BytesPerRow = rowBytes;
        transfer->Columns = static_cast<TW_UINT32>(page.width);
        transfer->Rows = static_cast<TW_UINT32>(count / rowBytes);
        transfer->XOffset = 0;
        // The offset still counts the earlier transfers only, so this is the first row of the
        // present strip: 96 bytes sent in rows of 32 give row 3.
        transfer->YOffset = static_cast<TW_UINT32>(g_script->pageOffset / rowBytes);
        // The overreport changes the number claimed, not the bytes copied, so a test can see how
        // the application treats a count that does not match.
        transfer->BytesWritten = static_cast<TW_UINT32>(count) + page.overreport;
        g_script->pageOffset += count;
        // TWRC_XFERDONE comes together with the last bytes, not on an extra call. The page itself
        // advances only with MSG_ENDXFER.
        return g_script->pageOffset == page.data.size() ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    case 0x8001: {
        if (g_script->extInfoFails) return Fail(TWCC_BADPROTOCOL);
        if (g_script->page >= g_script->pages.size()) return Fail(TWCC_SEQERROR);
        const FakePage& page = g_script->pages[g_script->page];
        auto* bytes = static_cast<unsigned char*>(data);
        TW_UINT32 count = 0;
        // The block is a 32-bit count followed by that many TW_INFO records. They are copied in
        // and out with memcpy, as a packed record may lie at an unaligned address.
        std::memcpy(&count, bytes, sizeof count);
        Trace("extinfo " + std::to_string(count));
        // Counts how often each id was asked in this call. The same id asked three times with two
        // scripted answers gets the first, then the second, then TWRC_INFONOTSUPPORTED.
        std::map<TW_UINT16, size_t> asked;
        for (TW_UINT32 i = 0; i < count; ++i) {
            TW_INFO info{};
            unsigned char* at = bytes + sizeof(TW_UINT32) + i * sizeof(TW_INFO);
            std::memcpy(&info, at, sizeof info);
            const auto found = page.info.find(info.InfoID);
            const size_t n = asked[info.InfoID]++;
            if (found == page.info.end() || n >= found->second.size()) {
                info.ReturnCode = TWRC_INFONOTSUPPORTED;
                info.NumItems = 0;
                info.Item = 0;
            } else {
                const FakeInfo& answer = found->second[n];
                info.ReturnCode = TWRC_SUCCESS;
                info.ItemType = answer.itemType;
                info.NumItems = 1;
                if (answer.itemType == TWTY_HANDLE) {
                    // Data too big for the item field travels in a block of its own, with the
                    // handle in Item. Each request allocates a new one, which passes to the
                    // application.
                    const TW_HANDLE handle = Allocate(static_cast<TW_UINT32>(answer.bytes.size()));
                    if (!answer.bytes.empty()) {
                        std::memcpy(GlobalLock(handle), answer.bytes.data(), answer.bytes.size());
                        GlobalUnlock(handle);
                    }
                    info.Item = reinterpret_cast<TW_UINTPTR>(handle);
                } else {
                    // Going through 32 bits keeps the upper half of a 64-bit Item zero, so -1
                    // arrives as 0xFFFFFFFF.
                    info.Item = static_cast<TW_UINTPTR>(static_cast<TW_UINT32>(answer.number));
                }
            }
            // Written back for unsupported ids too, since the return code of each record is part
            // of the answer.
            std::memcpy(at, &info, sizeof info);
        }
        return TWRC_SUCCESS;
    }
    case DAT_GRAYRESPONSE:
    case DAT_RGBRESPONSE: {
        const auto* response = static_cast<const TW_ELEMENT8*>(data);
        std::string line = dataType == DAT_GRAYRESPONSE ? "grayresponse" : "rgbresponse";
        // Three samples, the two ends and the middle, stand for the curve in the trace. The caller
        // must pass at least 256 elements.
        for (const int i : {0, 128, 255})
            line.append(" ")
                .append(std::to_string(response[i].Index))
                .append(":")
                .append(std::to_string(response[i].Channel1))
                .append(",")
                .append(std::to_string(response[i].Channel2))
                .append(",")
                .append(std::to_string(response[i].Channel3));
        Trace(line);
        return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

// The states in which the standard lets an application send a triplet
// (false: any state).
bool StatesOf(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, int* low, int* high)
{
    // Stores the range and returns true, so each case can set both limits and report that a limit
    // exists in one statement.
    auto states = [&](int from, int to) {
        *low = from;
        *high = to;
        return true;
    };
    if (group == DG_CONTROL) {
        switch (dataType) {
        case DAT_IDENTITY:
            if (message == MSG_OPENDS) return states(3, 3);
            if (message == MSG_CLOSEDS) return states(4, 4);
            // Without a limit DS_Entry skips the state check and leaves low and high unused.
            return false;
        case DAT_ENTRYPOINT: return states(3, 4);
        // Capabilities may be read from state 4 to 7, but set only in state 4, before the source
        // is enabled.
        case DAT_CAPABILITY: return message == MSG_SET ? states(4, 4) : states(4, 7);
        case DAT_USERINTERFACE:
            if (message == MSG_ENABLEDS) return states(4, 4);
            if (message == MSG_DISABLEDS) return states(5, 5);
            return states(4, 7);
        case DAT_EVENT: return states(5, 7);
        // Ending a transfer is allowed before the page's first strip (6) or after it (7); dropping
        // the remaining pages only between transfers (6).
        case DAT_PENDINGXFERS: return message == MSG_ENDXFER ? states(6, 7) : states(6, 6);
        case DAT_SETUPMEMXFER: return states(4, 6);
        case DAT_CUSTOMDSDATA: return states(4, 4);
        default: return false;
        }
    }
    if (group == DG_IMAGE) {
        switch (dataType) {
        case DAT_IMAGELAYOUT: return message == MSG_SET ? states(4, 4) : states(4, 6);
        case DAT_IMAGEINFO:
        case DAT_IMAGEMEMXFER:
        case 0x8001: return states(6, 7);
        case DAT_GRAYRESPONSE:
        case DAT_RGBRESPONSE: return states(4, 4);
        default: return false;
        }
    }
    return false;
}

// The text for a violation, in hexadecimal: "DG 0001 DAT 0003 MSG 0401".
std::string TripletText(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message)
{
    char text[48];
    std::snprintf(text, sizeof text, "DG %04X DAT %04X MSG %04X", static_cast<unsigned>(group),
                  static_cast<unsigned>(dataType), static_cast<unsigned>(message));
    return text;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) FakeTwainScript* FakeTwainSourceScript() { return g_script; }
// Starts over with default settings, an empty trace and no application states or entry points.
// Pointers from an earlier FakeTwainSourceScript call are invalid afterwards and must be fetched
// again.
extern "C" __attribute__((visibility("default"))) void FakeTwainSourceReset()
{
    delete g_script;
    g_script = new FakeTwainScript();
}

// The variant without DS_Entry exports the same function under another name.
#ifndef J82_FAKE_TWAIN_WITHOUT_ENTRY
#define J82_FAKE_TWAIN_ENTRY DS_Entry
#else
#define J82_FAKE_TWAIN_ENTRY DS_EntryMissing
#endif
extern "C" __attribute__((visibility("default"))) TW_UINT16 J82_FAKE_TWAIN_ENTRY(pTW_IDENTITY origin, TW_UINT32 group,
                                                                                 TW_UINT16 dataType, TW_UINT16 message,
                                                                                 TW_MEMREF data)
{
    // Calls from two threads (two sessions) take turns.
    static platform::RecursiveMutex lock;
    // The lock must be recursive: NotifyManager calls the application while it is held, and the
    // application may call back into this function on the same thread.
    platform::RecursiveMutexLock hold(lock);
    // Kept as the destination of later notices. A call without an origin leaves the last
    // application in place.
    if (origin != nullptr) g_script->application = *origin;
    int low = 0;
    int high = 0;
    // Every application id has its own state, starting at 3 on its first call. Calls without an
    // origin share the entry for id 0.
    const auto known = g_script->states.try_emplace(origin != nullptr ? origin->Id : 0, 3);
    g_state = &known.first->second;
    const int state = *g_state;
    // A call in the wrong state is noted for the test and refused before it can change anything
    // else, so the session goes on from the state it had.
    if (StatesOf(group, dataType, message, &low, &high) && (state < low || state > high)) {
        g_script->violations.push_back(TripletText(group, dataType, message) + " in state " + std::to_string(state));
        return Fail(TWCC_SEQERROR);
    }
    if (group == DG_CONTROL) return Control(dataType, message, data);
    if (group == DG_IMAGE) return Image(dataType, message, data);
    return Fail(TWCC_BADPROTOCOL);
}
