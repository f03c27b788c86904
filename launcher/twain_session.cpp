/*
 * Drives one TWAIN data source directly, with no source manager in between: the session loads the
 * source's module and calls its DS_Entry. A request passes through Call to CallRaw and then
 * CompleteStatus, which folds the condition code into one result. The state, from 2 with nothing
 * open to 7 while transferring, gates the operations, so OpenDSM, OpenDS and EnableDS have to run
 * in that order. The unit OpenDS settles on steers later conversions between the adapter's inches
 * and the source's own measures. Messages from the source return through TwainDsmEntry to Notify,
 * which updates the state and signals the event.
 */
#include "launcher/twain_session.h"

#include <cstring>

#include "launcher/twain_session_map.h"
#include "platform/base/global_memory.h"
#include "platform/files/modules.h"
#include "platform/sync/events.h"
#include "platform/sync/handles.h"

namespace {

// The memory functions handed to the source; each does nothing for a null
// handle, and a zero-byte allocation gives null.
TW_HANDLE TwainMemAllocate(TW_UINT32 size) { return size == 0 ? nullptr : GlobalAlloc(GHND, size); }
// ReadContainer and ReadStringContainer release the source's containers with GlobalFree, so the
// allocator handed to the source has to stay on the Global heap; another one would have its blocks
// freed by the wrong heap.
void TwainMemFree(TW_HANDLE handle)
{
    if (handle != nullptr) GlobalFree(handle);
}
TW_MEMREF TwainMemLock(TW_HANDLE handle) { return handle == nullptr ? nullptr : GlobalLock(handle); }
void TwainMemUnlock(TW_HANDLE handle)
{
    if (handle != nullptr) GlobalUnlock(handle);
}

// The default of 2 covers TWTY_INT16, TWTY_UINT16 and TWTY_BOOL. It would also answer for types
// above TWTY_FIX32, so ReadContainer turns those away before it asks.
unsigned ItemSize(TW_UINT16 itemType)
{
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    default: return 2;
    }
}

// A result of 0 marks a type that is not one of the four strings; ReadStringContainer and
// SetStringCapability test for it before they use the size.
unsigned StringItemSize(TW_UINT16 itemType)
{
    switch (itemType) {
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    default: return 0;
    }
}

// One item of a number type at bytes (which hold at least ItemSize bytes).
CTwainNumber ReadItem(const unsigned char* bytes, TW_UINT16 itemType)
{
    // The casts decide the sign: a byte 0xFF is -1 as TWTY_INT8 but 255 as TWTY_UINT8. The 64-bit
    // CTwainNumber holds either, and a full TWTY_UINT32, without wrapping.
    switch (itemType) {
    case TWTY_INT8: return CTwainNumber(static_cast<TW_INT8>(bytes[0]));
    case TWTY_UINT8: return CTwainNumber(bytes[0]);
    case TWTY_INT16: return CTwainNumber(static_cast<TW_INT16>(TwReadUInt16(bytes, 0)));
    // Whatever nonzero value a source uses for true becomes 1, so callers can compare booleans by
    // Raw().
    case TWTY_BOOL: return CTwainNumber(TwReadUInt16(bytes, 0) != 0 ? 1 : 0);
    case TWTY_INT32: return CTwainNumber(static_cast<TW_INT32>(TwReadUInt32(bytes, 0)));
    case TWTY_UINT32: return CTwainNumber(TwReadUInt32(bytes, 0));
    // The whole part lies in the first two bytes, the fraction in the next two. A Whole of -1 with
    // a Frac of 0x8000 gives -65536 + 32768 = -32768, which is -0.5: the fraction counts upward
    // from the whole part.
    case TWTY_FIX32: {
        TW_FIX32 fix{static_cast<TW_INT16>(TwReadUInt16(bytes, 0)), TwReadUInt16(bytes, 2)};
        return CTwainNumber::FromFix32(fix);
    }
    default: return CTwainNumber(TwReadUInt16(bytes, 0));
    }
}

// Counterpart of ReadItem. Integer types go through ToLong, which rounds a fixed value: 2.5 is
// 163840 raw, and (163840 + 32768) >> 16 writes 3. A value too wide for its type keeps its low
// bits, so 300 lands in a TWTY_UINT8 as 44.
void WriteItem(unsigned char* bytes, TW_UINT16 itemType, const CTwainNumber& value)
{
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8: bytes[0] = static_cast<unsigned char>(value.ToLong()); break;
    // The raw value is tested, not the rounded one, so a fixed 0.25 still counts as true; ToLong
    // would have made it 0.
    case TWTY_BOOL: TwWriteUInt16(bytes, 0, value.Raw() != 0 ? 1 : 0); break;
    case TWTY_INT32:
    // An unsigned value keeps its 32 bits on the way through the signed ToLong: 3000000000 turns
    // negative there and the cast back restores it.
    case TWTY_UINT32: TwWriteUInt32(bytes, 0, static_cast<TW_UINT32>(value.ToLong())); break;
    case TWTY_FIX32: {
        const TW_FIX32 fix = value.ToFix32();
        TwWriteUInt16(bytes, 0, static_cast<TW_UINT16>(fix.Whole));
        TwWriteUInt16(bytes, 2, fix.Frac);
        break;
    }
    default: TwWriteUInt16(bytes, 0, static_cast<TW_UINT16>(value.ToLong())); break;
    }
}

// How many values a range may expand to.
constexpr std::int64_t kMaxRangeValues = 65536;

// Where a TWAIN call's data lies: the session hands the source structures
// it owns and the source writes them.
template <class T>
TW_MEMREF Ref(T& data)
{
    // The non-const reference keeps temporaries out, as the structure has to live until the
    // source's call returns.
    return static_cast<TW_MEMREF>(&data);
}

}  // namespace

// An auto-reset event that starts unsignalled: one successful wait consumes the signal Notify
// gives, so the waiter has nothing to reset.
CTWAINSession::CTWAINSession() { m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

CTWAINSession::~CTWAINSession()
{
    // The module goes before the event, because the source's code can reach Notify, which signals
    // that handle.
    UnloadSource();
    if (m_event != nullptr) CloseHandle(m_event);
}

// Together with IsResolutionCapability this picks the capabilities whose TWTY_FIX32 values depend
// on the unit in force. One that is in neither list passes through ToAdapterUnits and
// ToSourceUnits unchanged.
bool CTWAINSession::IsLengthCapability(TW_UINT16 cap)
{
    return cap == ICAP_PHYSICALWIDTH || cap == ICAP_PHYSICALHEIGHT || cap == ICAP_MINIMUMHEIGHT ||
           cap == ICAP_MINIMUMWIDTH;
}

// Resolutions are kept apart from lengths because they are dots per unit, and so scale the
// opposite way when the unit changes.
bool CTWAINSession::IsResolutionCapability(TW_UINT16 cap)
{
    return cap == ICAP_XRESOLUTION || cap == ICAP_YRESOLUTION || cap == ICAP_XNATIVERESOLUTION ||
           cap == ICAP_YNATIVERESOLUTION;
}

// Multiplying before dividing keeps the fraction: 254 mm is 16646144 raw, times 10 is 166461440,
// divided by 254 is 655360, exactly 10 inches. The division truncates, so 2.54 cm (166461 raw)
// comes out as 65535, one step short of an inch.
CTwainNumber CTWAINSession::ToInches(const CTwainNumber& value, TW_UINT16 units)
{
    switch (units) {
    // There is nothing to scale, but an integer is still lifted to 16.16 so that the result is
    // fixed, as in the other cases.
    case TWUN_INCHES: return value.IsFixed() ? value : CTwainNumber::Fixed(value.Raw());
    case TWUN_CENTIMETERS: return value * CTwainNumber(100) / CTwainNumber(254);
    case TWUN_PICAS: return value / CTwainNumber(6);
    case TWUN_POINTS: return value / CTwainNumber(72);
    case TWUN_TWIPS: return value / CTwainNumber(1440);
    case TWUN_MILLIMETERS: return value * CTwainNumber(10) / CTwainNumber(254);
    // Pixels and unknown units have no fixed length and give 0; OpenDS fails rather than settle on
    // pixels.
    default: return CTwainNumber(0, true);
    }
}

// Inverse of ToInches apart from truncation, and fixed in its result as well.
CTwainNumber CTWAINSession::FromInches(const CTwainNumber& value, TW_UINT16 units)
{
    switch (units) {
    case TWUN_INCHES: return value.IsFixed() ? value : CTwainNumber::Fixed(value.Raw());
    case TWUN_CENTIMETERS: return value * CTwainNumber(254) / CTwainNumber(100);
    // Dividing by 1 leaves the amount alone but turns an integer product into a fixed one: 2
    // inches times 6 is 12, and 12 * 65536 / 1 is a fixed 12.
    case TWUN_PICAS: return value * CTwainNumber(6) / CTwainNumber(1);
    case TWUN_POINTS: return value * CTwainNumber(72) / CTwainNumber(1);
    case TWUN_TWIPS: return value * CTwainNumber(1440) / CTwainNumber(1);
    case TWUN_MILLIMETERS: return value * CTwainNumber(254) / CTwainNumber(10);
    default: return CTwainNumber(0, true);
    }
}

// Applied to values read from the source. With the source on centimetres, a length of 25.4 becomes
// about 10 inches, while a resolution of 100 dots per centimetre goes through FromInches as 100 *
// 254 / 100 = 254 dots per inch. Types other than TWTY_FIX32 are returned as they came.
CTwainNumber CTWAINSession::ToAdapterUnits(TW_UINT16 cap, TW_UINT16 itemType, const CTwainNumber& value) const
{
    if (itemType != TWTY_FIX32) return value;
    if (IsLengthCapability(cap)) return ToInches(value, m_units);
    // Dots per unit become dots per inch with the reverse of the lengths'
    // conversion.
    if (IsResolutionCapability(cap)) return FromInches(value, m_units);
    return value;
}

// Mirror of ToAdapterUnits for values on their way to the source. The two conversions swap places,
// so 254 dots per inch is sent as 100 to a source on centimetres.
CTwainNumber CTWAINSession::ToSourceUnits(TW_UINT16 cap, TW_UINT16 itemType, const CTwainNumber& value) const
{
    if (itemType != TWTY_FIX32) return value;
    if (IsLengthCapability(cap)) return FromInches(value, m_units);
    if (IsResolutionCapability(cap)) return ToInches(value, m_units);
    return value;
}

// The returned value tells whether the call went through: 0 means it did, and the source's own
// answer is in *returnCode. Otherwise *returnCode keeps what it held, so callers look at the
// returned value first.
TwainResult CTWAINSession::CallRaw(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message,
                                   TW_MEMREF data, TW_UINT16* returnCode)
{
    if (m_dsEntry == nullptr) return kTwainSequenceError;
    try {
        *returnCode = m_dsEntry(origin, group, dataType, message, data);
    } catch (...) {
        // An exception thrown in the source ends here and becomes an ordinary result, so the
        // session's own steps after the call still run.
        return kTwainBummer;
    }
    return 0;
}

// Adds the condition code to a failure or check-status. Other return codes pass unchanged, which
// lets ImageMemXfer compare with TWRC_XFERDONE and ProcessEvent with TWRC_NOTDSEVENT.
TwainResult CTWAINSession::CompleteStatus(TW_UINT16 returnCode)
{
    if (returnCode != TWRC_FAILURE && returnCode != TWRC_CHECKSTATUS) return returnCode;
    // The condition code is the source's; a source that is not loaded (the
    // states below 4, but for its own open) has none to give.
    if (m_dsEntry == nullptr || State() < 3) return kTwainSequenceError;
    TW_STATUS status{};
    TW_UINT16 statusCode = 0;
    // CallRaw and not Call: Call would come back into CompleteStatus, and a source that also fails
    // its status query could recurse without end.
    const TwainResult guarded = CallRaw(&m_appIdentity, DG_CONTROL, DAT_STATUS, MSG_GET, Ref(status), &statusCode);
    if (guarded != 0) return guarded;
    if (statusCode != TWRC_SUCCESS) return statusCode;
    if (status.ConditionCode == TWCC_SUCCESS) {
        // A check-status without a condition is success; a failure stays one.
        return returnCode == TWRC_CHECKSTATUS ? 0 : TWRC_FAILURE;
    }
    return MakeTwainResult(returnCode, status.ConditionCode);
}

// Trouble can come from two places: CallRaw, when the source could not be called or threw, and the
// source's own return code, which CompleteStatus completes. A result of 0 means neither occurred.
TwainResult CTWAINSession::Call(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    TW_UINT16 returnCode = 0;
    const TwainResult guarded = CallRaw(&m_appIdentity, group, dataType, message, data, &returnCode);
    if (guarded != 0) return guarded;
    return CompleteStatus(returnCode);
}

// No manager module is loaded; opening is just the step from state 2 to 3, which OpenDS then
// requires.
TwainResult CTWAINSession::OpenDSM()
{
    if (State() != 2) return kTwainSequenceError;
    m_state = 3;
    return 0;
}

// Leaves the source loaded but not yet open; OpenDS sends MSG_OPENDS afterwards. A failure once
// the module is in memory unloads it again, and the causes are all reported alike as
// kTwainSequenceError, even an exception in the source.
TwainResult CTWAINSession::LoadSource()
{
    m_module = LoadLibraryW(m_path.c_str());
    if (m_module == nullptr) return kTwainSequenceError;
    m_dsEntry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(m_module, "DS_Entry"));
    if (m_dsEntry == nullptr) {
        UnloadSource();
        return kTwainSequenceError;
    }
    // Cleared first so that fields the source leaves alone read as zero; the tests of
    // SupportedGroups and Id below rely on that.
    std::memset(&m_sourceIdentity, 0, sizeof m_sourceIdentity);
    TW_UINT16 returnCode = 0;
    TwainResult result =
        CallRaw(nullptr, DG_CONTROL, DAT_IDENTITY, kSourceIdentityQuery, Ref(m_sourceIdentity), &returnCode);
    if (result == 0 && returnCode != TWRC_SUCCESS) result = kTwainSequenceError;
    if (result == 0 && (m_sourceIdentity.SupportedGroups & DF_DS2) != 0) {
        // Static because the source may keep the pointer after this call. It is handed over before
        // MSG_OPENDS, as TWAIN 2 asks, so that the source can allocate memory and send messages
        // from its opening on.
        static TW_ENTRYPOINT entryPoints = {sizeof(TW_ENTRYPOINT), TwainDsmEntry, TwainMemAllocate,
                                            TwainMemFree,          TwainMemLock,  TwainMemUnlock};
        result = CallRaw(&m_appIdentity, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, Ref(entryPoints), &returnCode);
        if (result == 0 && returnCode != TWRC_SUCCESS) result = kTwainSequenceError;
    }
    // An Id of 0 counts as no identity, even if the source reported success.
    if (result == 0 && m_sourceIdentity.Id == 0) result = kTwainSequenceError;
    if (result != 0) {
        UnloadSource();
        return kTwainSequenceError;
    }
    return 0;
}

// May run with nothing loaded. The entry point is cleared along with the module, so that a later
// CallRaw answers kTwainSequenceError instead of jumping into unmapped code.
void CTWAINSession::UnloadSource()
{
    m_dsEntry = nullptr;
    if (m_module != nullptr) FreeLibrary(m_module);
    m_module = nullptr;
}

// Backs out of an OpenDS that got as far as state 4. The error that caused it is returned, not the
// outcome of CloseDS, so the caller learns the first reason.
TwainResult CTWAINSession::CloseAndFail(TwainResult result)
{
    CloseDS();
    return result;
}

// Opens the source and settles how it will work: no indicators, native transfer, a usable unit.
// Each setting is read back, since a source may accept a value and still hold another. A call with
// a path needs state 3; with null the stored path is used, and a source that is already open
// counts as success.
TwainResult CTWAINSession::OpenDS(const WCHAR* path)
{
    if (path != nullptr) {
        // Stored before the state test, so even a refused call leaves the path for a later one
        // with null.
        m_path = path;
        if (State() != 3) return kTwainSequenceError;
    } else {
        if (State() < 3) return kTwainSequenceError;
        if (State() > 3) return 0;
    }
    TwainResult result = LoadSource();
    if (result != 0) return result;
    result = Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, Ref(m_sourceIdentity));
    if (ReturnCodeOf(result) == TWRC_FAILURE || ReturnCodeOf(result) == TWRC_CHECKSTATUS || result == kTwainBummer) {
        UnloadSource();
        return result;
    }
    // Has to come before the settings below: SetCapability works in state 4 alone, and CloseDS,
    // which CloseAndFail calls, refuses anything lower.
    m_state = 4;

    // No progress indicators. A source without the capability is accepted.
    result = SetCapability(CAP_INDICATORS, TWTY_BOOL, CTwainNumber(0));
    if (result == 0) {
        TW_UINT16 type = 0;
        CTwainNumber value;
        const TwainResult read = GetCapability(CAP_INDICATORS, &type, &value);
        if (read != 0) return CloseAndFail(read);
        if (type != TWTY_BOOL || value.Raw() != 0) return CloseAndFail(kTwainBummer);
    } else if (!(ReturnCodeOf(result) == TWRC_FAILURE && ConditionOf(result) == TWCC_CAPUNSUPPORTED)) {
        return CloseAndFail(result);
    }

    // Unlike the indicators, this setting is required: a source that does not support the
    // capability fails the open too.
    result = SetCapability(ICAP_XFERMECH, TWTY_UINT16, CTwainNumber(TWSX_NATIVE));
    if (result != 0) return CloseAndFail(result);
    {
        TW_UINT16 type = 0;
        CTwainNumber value;
        const TwainResult read = GetCapability(ICAP_XFERMECH, &type, &value);
        if (read != 0) return CloseAndFail(read);
        if (type != TWTY_UINT16 || value.Raw() != TWSX_NATIVE) return CloseAndFail(kTwainBummer);
    }

    result = SetCapability(ICAP_UNITS, TWTY_UINT16, CTwainNumber(TWUN_INCHES));
    // kTwainBummer, which CallRaw gives when the source throws, ends the open at once; other
    // refusals lead to the source's own list of units.
    if (result == kTwainBummer) return CloseAndFail(result);
    if (result != 0) {
        TW_UINT16 type = 0;
        std::vector<CTwainNumber> units;
        const TwainResult read = GetAllValues(ICAP_UNITS, &type, &units);
        if (read != 0) return CloseAndFail(read);
        // Remains an error when the list offers nothing but pixels. Otherwise the first other unit
        // is tried, and the loop ends there whatever the source answers.
        TwainResult set = kTwainBadValue;
        for (const CTwainNumber& unit : units) {
            if (unit.Raw() == TWUN_PIXELS) continue;
            set = SetCapability(ICAP_UNITS, TWTY_UINT16, unit);
            break;
        }
        if (set != 0) return CloseAndFail(set);
    }
    TW_UINT16 type = 0;
    CTwainNumber unit;
    result = GetCapability(ICAP_UNITS, &type, &unit);
    if (result != 0) return CloseAndFail(result);
    if (type != TWTY_UINT16 || unit.Raw() == TWUN_PIXELS) return CloseAndFail(kTwainBummer);
    // ToAdapterUnits, ToSourceUnits and the layout methods convert by this field, so it holds the
    // unit the source reported, not the one asked for.
    m_units = static_cast<TW_UINT16>(unit.Raw());
    return 0;
}

// Separate tests, not an else chain: EndXfer leaves state 6 or 5, ResetXfer leaves 5 and DisableDS
// leaves 4, so one pass leads from 7 down to 4. The results can be ignored because each step sets
// the state even when the source fails it.
void CTWAINSession::StepDownToOpen()
{
    // Each step is the one the source's state allows: a transfer in
    // progress ends, pending transfers are dropped, the source is disabled.
    if (State() == 7) EndXfer(nullptr, nullptr);
    if (State() == 6) ResetXfer();
    if (State() == 5) DisableDS();
}

TwainResult CTWAINSession::CloseDS()
{
    if (State() < 4) return kTwainSequenceError;
    // A source is closed from state 4 only: one that is still enabled, or
    // transferring, is stepped down first.
    StepDownToOpen();
    m_state = 3;
    // The entry point must still be there, and the state no lower than 3, or CompleteStatus could
    // not ask for the reason of a failure. The source is unloaded whatever it answers.
    const TwainResult result = Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Ref(m_sourceIdentity));
    UnloadSource();
    return result;
}

// Only the state changes, so an open source has to go through CloseDS first; that method refuses
// to run from state 2.
TwainResult CTWAINSession::CloseDSM()
{
    if (State() < 3) return kTwainSequenceError;
    m_state = 2;
    return 0;
}

// State, last message and event are prepared before the call because the source may report
// MSG_XFERREADY from inside it. Notify then moves the state to 6, which an assignment after the
// call would overwrite. A failure, check-status or cancel puts the state back to 4.
TwainResult CTWAINSession::EnableDS(HANDLE* event)
{
    if (State() != 4) return kTwainSequenceError;
    m_state = 5;
    m_lastMessage = 0;
    ResetEvent(m_event);
    TW_USERINTERFACE ui{};
    ui.ShowUI = 0;
    ui.ModalUI = 0;
    ui.hParent = m_parent;
    // The handle remains the session's, which closes it in the destructor; the caller may wait on
    // it but must not close it.
    if (event != nullptr) *event = m_event;
    const TwainResult result = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Ref(ui));
    const TW_UINT16 code = ReturnCodeOf(result);
    if (code == TWRC_FAILURE || code == TWRC_CHECKSTATUS || code == TWRC_CANCEL) m_state = 4;
    return result;
}

// The state drops to 4 before the call and stays there whatever the source answers, which
// StepDownToOpen counts on.
TwainResult CTWAINSession::DisableDS()
{
    if (State() < 5) return kTwainSequenceError;
    m_state = 4;
    TW_USERINTERFACE ui{};
    ui.hParent = m_parent;
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Ref(ui));
}

// Offers a window message to the source. On TWRC_NOTDSEVENT the message is the caller's to
// dispatch and *message is left untouched. Otherwise *message receives the source's TWAIN message,
// or MSG_NULL if the source set none, and MSG_XFERREADY moves the state to 6 as it does in Notify.
TwainResult CTWAINSession::ProcessEvent(MSG* windowMessage, TW_UINT16* message)
{
    if (State() < 5) return kTwainSequenceError;
    TW_EVENT event{};
    event.pEvent = windowMessage;
    event.TWMessage = MSG_NULL;
    const TwainResult result = Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Ref(event));
    if (result == TWRC_NOTDSEVENT) return result;
    if (message != nullptr) *message = event.TWMessage;
    if (event.TWMessage == MSG_XFERREADY) m_state = 6;
    return result;
}

TwainResult CTWAINSession::GetImageInfo(TW_IMAGEINFO* info)
{
    if (info == nullptr) return kTwainBadValue;
    if (State() < 6) return kTwainSequenceError;
    // Cleared so that fields the source does not fill read as zero instead of the caller's old
    // data.
    std::memset(info, 0, sizeof *info);
    return Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info);
}

// Keeps the frame in inches in the session's own fields and copies it to whichever outputs are not
// null. Any result but 0 leaves both the fields and the outputs as they were.
TwainResult CTWAINSession::GetImageLayout(TwainFrameInches* frame, TW_UINT32* document, TW_UINT32* page,
                                          TW_UINT32* frameNumber)
{
    if (State() < 4 || State() > 6) return kTwainSequenceError;
    TW_IMAGELAYOUT layout{};
    const TwainResult result = Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, Ref(layout));
    if (result != 0) return result;
    m_frame.left = ToInches(CTwainNumber::FromFix32(layout.Frame.Left), m_units);
    m_frame.top = ToInches(CTwainNumber::FromFix32(layout.Frame.Top), m_units);
    m_frame.right = ToInches(CTwainNumber::FromFix32(layout.Frame.Right), m_units);
    m_frame.bottom = ToInches(CTwainNumber::FromFix32(layout.Frame.Bottom), m_units);
    m_frameDocument = layout.DocumentNumber;
    m_framePage = layout.PageNumber;
    m_frameNumber = layout.FrameNumber;
    if (frame != nullptr) *frame = m_frame;
    if (document != nullptr) *document = m_frameDocument;
    if (page != nullptr) *page = m_framePage;
    if (frameNumber != nullptr) *frameNumber = m_frameNumber;
    return 0;
}

// Takes the frame in inches. On centimetres a right edge of 10 inches, 655360 raw, becomes 655360
// * 254 / 100 = 1664614, sent as Whole 25 and Frac 26214. The session's copy stays in inches and
// changes only after full success.
TwainResult CTWAINSession::SetImageLayout(const TwainFrameInches& frame, TW_UINT32 document, TW_UINT32 page,
                                          TW_UINT32 frameNumber)
{
    if (State() != 4) return kTwainSequenceError;
    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = FromInches(frame.left, m_units).ToFix32();
    layout.Frame.Top = FromInches(frame.top, m_units).ToFix32();
    layout.Frame.Right = FromInches(frame.right, m_units).ToFix32();
    layout.Frame.Bottom = FromInches(frame.bottom, m_units).ToFix32();
    layout.DocumentNumber = document;
    layout.PageNumber = page;
    layout.FrameNumber = frameNumber;
    const TwainResult result = Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, Ref(layout));
    if (result == 0) {
        m_frame = frame;
        m_frameDocument = document;
        m_framePage = page;
        m_frameNumber = frameNumber;
    }
    return result;
}

// Reports the buffer sizes the source wants, which a caller needs before its first ImageMemXfer.
// The state does not change.
TwainResult CTWAINSession::SetupMemXfer(TW_SETUPMEMXFER* setup)
{
    if (setup == nullptr) return kTwainBadValue;
    if (State() < 4 || State() > 6) return kTwainSequenceError;
    return Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, setup);
}

// Moves one buffer per call, so a caller repeats it until TWRC_XFERDONE. Even then the state stays
// 7; it is EndXfer that leaves it.
TwainResult CTWAINSession::ImageMemXfer(TW_IMAGEMEMXFER* transfer)
{
    if (transfer == nullptr) return kTwainBadValue;
    if (State() != 6 && State() != 7) return kTwainSequenceError;
    const TwainResult result = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, transfer);
    // The first buffer the source fills, or its end or cancel of the
    // transfer, starts the transferring state; a failure leaves the state.
    if (result == TWRC_SUCCESS || result == TWRC_XFERDONE || result == TWRC_CANCEL) m_state = 7;
    return result;
}

// Finishes one image. The count the source returns decides what follows: with 2 images waiting the
// state is 6, ready for the next, and with 0 it falls to 5. The structure starts zeroed, so a
// failed call that writes nothing counts as none pending.
TwainResult CTWAINSession::EndXfer(bool* pending, TW_UINT32* endOfJob)
{
    if (State() < 5) return kTwainSequenceError;
    m_state = 6;
    TW_PENDINGXFERS transfers{};
    const TwainResult result = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Ref(transfers));
    const bool more = transfers.Count != 0;
    m_state = more ? 6 : 5;
    if (pending != nullptr) *pending = more;
    if (endOfJob != nullptr) *endOfJob = transfers.EOJ;
    return result;
}

// Drops all waiting images in one call, where EndXfer finishes a single one; the state becomes 5
// whatever the source answers.
TwainResult CTWAINSession::ResetXfer()
{
    if (State() < 5) return kTwainSequenceError;
    m_state = 5;
    TW_PENDINGXFERS transfers{};
    return Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Ref(transfers));
}

// Decodes a container of numbers and uses it up: once the handle is not null, every path ends in
// GlobalFree, so callers must not touch it again. values may be null when allValues is false. The
// outputs can be partly written when an error is returned, so callers pass locals and copy them on
// success.
TwainResult CTWAINSession::ReadContainer(TW_CAPABILITY& capability, bool allValues, TW_UINT16* itemType,
                                         std::vector<CTwainNumber>* values, CTwainNumber* current)
{
    const TW_HANDLE handle = capability.hContainer;
    if (handle == nullptr) return kTwainBummer;
    const SIZE_T size = GlobalSize(handle);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr) {
        GlobalFree(handle);
        return kTwainLowMemory;
    }
    TwainResult result = kTwainBadValue;
    // Every field read below lies inside the block the source really gave.
    auto fits = [size](std::uint64_t end) { return end <= size; };
    do {
        if (!fits(2)) break;
        const TW_UINT16 type = TwReadUInt16(bytes, 0);
        // Types above TWTY_FIX32, such as frames and strings, have no CTwainNumber form;
        // ReadStringContainer handles the strings.
        if (type > TWTY_FIX32) break;
        const unsigned item = ItemSize(type);
        *itemType = type;
        switch (capability.ConType) {
        case TWON_ONEVALUE: {
            if (!fits(kTwOneValueItem + item)) break;
            *current = ReadItem(bytes + kTwOneValueItem, type);
            if (allValues) values->push_back(*current);
            result = 0;
            break;
        }
        case TWON_ARRAY: {
            if (!fits(kTwArrayItems)) break;
            const TW_UINT32 count = TwReadUInt32(bytes, kTwArrayNumItems);
            // The product is taken in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32
            // bits and seem to fit. An empty array is refused because its first item serves as the
            // current value.
            if (count == 0 || !fits(kTwArrayItems + std::uint64_t{count} * item)) break;
            *current = ReadItem(bytes + kTwArrayItems, type);
            if (allValues)
                for (TW_UINT32 i = 0; i < count; ++i)
                    values->push_back(ReadItem(bytes + kTwArrayItems + i * item, type));
            result = 0;
            break;
        }
        case TWON_ENUMERATION: {
            if (!fits(kTwEnumItems)) break;
            const TW_UINT32 count = TwReadUInt32(bytes, kTwEnumNumItems);
            const TW_UINT32 index = TwReadUInt32(bytes, kTwEnumCurrentIndex);
            // The index comes from the source and selects the item read next, so it has to lie
            // below the count.
            if (count == 0 || index >= count || !fits(kTwEnumItems + std::uint64_t{count} * item)) break;
            *current = ReadItem(bytes + kTwEnumItems + index * item, type);
            if (allValues)
                for (TW_UINT32 i = 0; i < count; ++i)
                    values->push_back(ReadItem(bytes + kTwEnumItems + i * item, type));
            result = 0;
            break;
        }
        case TWON_RANGE: {
            if (!fits(sizeof(TW_RANGE))) break;
            const CTwainNumber low = ReadItem(bytes + kTwRangeMin, type);
            const CTwainNumber high = ReadItem(bytes + kTwRangeMax, type);
            const CTwainNumber step = ReadItem(bytes + kTwRangeStep, type);
            CTwainNumber now = ReadItem(bytes + kTwRangeCurrent, type);
            if (!allValues) {
                *current = now;
                result = 0;
                break;
            }
            // Keeps the expansion finite: a step of 0 would never reach the end, and a current
            // value between the limits rules out low above high. All four items share one type, so
            // their raw values compare directly.
            if (now < low || now > high || step.Raw() <= 0) break;
            // This counts steps, one fewer than values: 75 to 600 by 75 is 525 / 75 = 7 steps but
            // 8 values. Refusing from kMaxRangeValues steps on therefore allows exactly that many
            // values.
            if ((high.Raw() - low.Raw()) / step.Raw() >= kMaxRangeValues) break;
            // Moves the current value down onto the grid so that it equals a listed one: from 100
            // by 50, a current 170 becomes 100 + 70 / 50 * 50 = 150.
            now = CTwainNumber(low.Raw() + (now.Raw() - low.Raw()) / step.Raw() * step.Raw(), now.IsFixed());
            *current = now;
            for (std::int64_t v = low.Raw(); v <= high.Raw(); v += step.Raw())
                values->push_back(CTwainNumber(v, low.IsFixed()));
            result = 0;
            break;
        }
        default: break;
        }
    } while (false);
    GlobalUnlock(handle);
    GlobalFree(handle);
    return result;
}

// The source chooses the container. The value is converted to the adapter's units before it is
// cached and returned, and the outputs, which may be null, are written on success only.
TwainResult CTWAINSession::GetCapability(TW_UINT16 cap, TW_UINT16* itemType, CTwainNumber* value)
{
    if (State() < 4) return kTwainSequenceError;
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
    const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, Ref(capability));
    if (result != 0) {
        // ReadContainer is not reached on this path, so a container left behind by a refused call
        // is freed here.
        if (capability.hContainer != nullptr) GlobalFree(capability.hContainer);
        return result;
    }
    TW_UINT16 type = 0;
    CTwainNumber current;
    const TwainResult read = ReadContainer(capability, false, &type, nullptr, &current);
    if (read != 0) return read;
    current = ToAdapterUnits(cap, type, current);
    m_cache[cap] = current;
    if (itemType != nullptr) *itemType = type;
    if (value != nullptr) *value = current;
    return 0;
}

TwainResult CTWAINSession::GetAllValues(TW_UINT16 cap, TW_UINT16* itemType, std::vector<CTwainNumber>* values)
{
    if (State() < 4) return kTwainSequenceError;
    std::vector<CTwainNumber> list;
    TW_UINT16 type = 0;
    if (cap == CAP_XFERCOUNT) {
        // Probed: each candidate is set and read back.
        CTwainNumber original(-1);
        TW_UINT16 originalType = TWTY_INT16;
        // If this read fails, original keeps its -1, and that is what gets set at the end of the
        // probe.
        GetCapability(CAP_XFERCOUNT, &originalType, &original);
        for (const int candidate : {-1, 1, 2}) {
            if (SetCapability(CAP_XFERCOUNT, TWTY_INT16, CTwainNumber(candidate)) != 0) continue;
            TW_UINT16 readType = 0;
            CTwainNumber read;
            // The read back catches a source that takes the set but settles on another count.
            if (GetCapability(CAP_XFERCOUNT, &readType, &read) == 0 && read.ToLong() == candidate)
                list.push_back(CTwainNumber(candidate));
        }
        // The probe leaves the last accepted candidate in the source; setting the original again
        // also brings m_cache back in line when the source accepts it.
        SetCapability(CAP_XFERCOUNT, TWTY_INT16, original);
        type = TWTY_INT16;
    } else {
        TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
        const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, Ref(capability));
        if (result != 0) {
            if (capability.hContainer != nullptr) GlobalFree(capability.hContainer);
            return result;
        }
        CTwainNumber current;
        const TwainResult read = ReadContainer(capability, true, &type, &list, &current);
        if (read != 0) return read;
        // ReadContainer returns the source's units, so the list and the cached current value are
        // both converted and stay comparable.
        for (CTwainNumber& value : list) value = ToAdapterUnits(cap, type, value);
        m_cache[cap] = ToAdapterUnits(cap, type, current);
    }
    if (itemType != nullptr) *itemType = type;
    if (values != nullptr) *values = std::move(list);
    return 0;
}

// Wraps one number in a container and sends it; given is in the adapter's units. With empty set,
// an array goes out with no items and an enumeration with a single 0, while a one-value container
// still carries the number.
TwainResult CTWAINSession::SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT16 containerType, bool empty,
                                         const CTwainNumber& given)
{
    if (State() != 4) return kTwainSequenceError;
    if (itemType > TWTY_FIX32) return kTwainBadValue;
    if (containerType != TWON_ONEVALUE && containerType != TWON_ARRAY && containerType != TWON_ENUMERATION)
        return kTwainBadValue;
    const CTwainNumber value = ToSourceUnits(cap, itemType, given);
    // Large enough for a number in any of the three containers.
    constexpr SIZE_T kNumberContainerSize = 22;
    // GHND zeroes the block, so bytes WriteItem does not touch stay 0. An enumeration is the
    // largest case: a 14-byte header and a 4-byte item take 18 of the 22 bytes.
    const TW_HANDLE handle = GlobalAlloc(GHND, kNumberContainerSize);
    if (handle == nullptr) return kTwainLowMemory;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr) {
        GlobalFree(handle);
        return kTwainLowMemory;
    }
    TwWriteUInt16(bytes, 0, itemType);
    if (containerType == TWON_ONEVALUE) {
        WriteItem(bytes + kTwOneValueItem, itemType, value);
    } else if (containerType == TWON_ARRAY) {
        TwWriteUInt32(bytes, kTwArrayNumItems, empty ? 0 : 1);
        if (!empty) WriteItem(bytes + kTwArrayItems, itemType, value);
    } else {
        TwWriteUInt32(bytes, kTwEnumNumItems, 1);
        TwWriteUInt32(bytes, kTwEnumCurrentIndex, 0);
        TwWriteUInt32(bytes, kTwEnumDefaultIndex, 0);
        WriteItem(bytes + kTwEnumItems, itemType, empty ? CTwainNumber(0) : value);
    }
    GlobalUnlock(handle);
    TW_CAPABILITY capability{cap, containerType, handle};
    const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, Ref(capability));
    GlobalFree(handle);
    // The cache gets given and not value, since it holds the adapter's units, as in GetCapability.
    // After any result but 0 it keeps the older entry.
    if (result == 0) m_cache[cap] = given;
    return result;
}

// String counterpart of ReadContainer, which likewise frees the container on every path once the
// handle is not null. Success guarantees at least one text and a *currentIndex inside the list.
// Ranges are refused.
TwainResult CTWAINSession::ReadStringContainer(TW_CAPABILITY& capability, TW_UINT16* itemType,
                                               std::vector<std::string>* texts, TW_UINT32* currentIndex)
{
    const TW_HANDLE handle = capability.hContainer;
    if (handle == nullptr) return kTwainBummer;
    const SIZE_T size = GlobalSize(handle);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr) {
        GlobalFree(handle);
        return kTwainLowMemory;
    }
    auto text = [bytes](unsigned offset, unsigned length) {
        const char* start = reinterpret_cast<const char*>(bytes + offset);
        // The length limit matters for a text that fills its whole field without a terminator.
        return std::string(start, strnlen(start, length));
    };
    TwainResult result = kTwainBadValue;
    do {
        if (size < 2) break;
        const TW_UINT16 type = TwReadUInt16(bytes, 0);
        const unsigned item = StringItemSize(type);
        if (item == 0) break;
        *itemType = type;
        if (capability.ConType == TWON_ONEVALUE) {
            if (size < kTwOneValueItem + item) break;
            texts->push_back(text(kTwOneValueItem, item));
            *currentIndex = 0;
            result = 0;
        } else if (capability.ConType == TWON_ENUMERATION || capability.ConType == TWON_ARRAY) {
            const bool isEnum = capability.ConType == TWON_ENUMERATION;
            const unsigned first = isEnum ? kTwEnumItems : kTwArrayItems;
            if (size < first) break;
            const TW_UINT32 count = TwReadUInt32(bytes, isEnum ? kTwEnumNumItems : kTwArrayNumItems);
            // An array has no current item, so index 0 stands in and passes the test below
            // whenever there are items.
            const TW_UINT32 index = isEnum ? TwReadUInt32(bytes, kTwEnumCurrentIndex) : 0;
            if (count == 0 || index >= count || size < first + std::uint64_t{count} * item) break;
            for (TW_UINT32 i = 0; i < count; ++i) texts->push_back(text(first + i * item, item));
            *currentIndex = index;
            result = 0;
        }
    } while (false);
    GlobalUnlock(handle);
    GlobalFree(handle);
    return result;
}

// Strings have no units to convert and are not put in m_cache, so each call asks the source.
TwainResult CTWAINSession::GetStringValues(TW_UINT16 cap, TW_UINT16* itemType, std::vector<std::string>* texts,
                                           TW_UINT32* currentIndex)
{
    if (State() < 4) return kTwainSequenceError;
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
    const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, Ref(capability));
    if (result != 0) {
        if (capability.hContainer != nullptr) GlobalFree(capability.hContainer);
        return result;
    }
    TW_UINT16 type = 0;
    std::vector<std::string> list;
    TW_UINT32 index = 0;
    const TwainResult read = ReadStringContainer(capability, &type, &list, &index);
    if (read != 0) return read;
    if (itemType != nullptr) *itemType = type;
    if (texts != nullptr) *texts = std::move(list);
    if (currentIndex != nullptr) *currentIndex = index;
    return 0;
}

TwainResult CTWAINSession::GetStringCurrent(TW_UINT16 cap, TW_UINT16* itemType, std::string* text)
{
    if (State() < 4) return kTwainSequenceError;
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
    const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, Ref(capability));
    if (result != 0) {
        if (capability.hContainer != nullptr) GlobalFree(capability.hContainer);
        return result;
    }
    TW_UINT16 type = 0;
    std::vector<std::string> list;
    TW_UINT32 index = 0;
    const TwainResult read = ReadStringContainer(capability, &type, &list, &index);
    if (read != 0) return read;
    if (itemType != nullptr) *itemType = type;
    // The index needs no test here: ReadStringContainer succeeds only with one below the number of
    // texts.
    if (text != nullptr) *text = list[index];
    return 0;
}

TwainResult CTWAINSession::SetStringCapability(TW_UINT16 cap, TW_UINT16 itemType, const std::string& text)
{
    if (State() != 4) return kTwainSequenceError;
    const unsigned item = StringItemSize(itemType);
    if (item == 0) return kTwainBadValue;
    // A one-value container with room for its item type's whole text.
    const TW_HANDLE handle = GlobalAlloc(GHND, kTwOneValueItem + item);
    if (handle == nullptr) return kTwainLowMemory;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    if (bytes == nullptr) {
        GlobalFree(handle);
        return kTwainLowMemory;
    }
    TwWriteUInt16(bytes, 0, itemType);
    // Copying at most item - 1 bytes leaves the zeroed last byte as terminator: a 34-byte TW_STR32
    // takes up to 33 bytes, and a longer text is cut without an error.
    std::memcpy(bytes + kTwOneValueItem, text.data(), std::min<size_t>(text.size(), item - 1));
    GlobalUnlock(handle);
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, handle};
    const TwainResult result = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, Ref(capability));
    GlobalFree(handle);
    return result;
}

// The caller's handle is passed on as it is and not freed here, unlike the containers
// SetCapability builds.
TwainResult CTWAINSession::SetCustomDSData(TW_UINT32 length, TW_HANDLE data)
{
    if (State() != 4) return kTwainSequenceError;
    TW_CUSTOMDSDATA custom{length, data};
    return Call(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, Ref(custom));
}

TwainResult CTWAINSession::SetGrayResponse(const TW_GRAYRESPONSE& response)
{
    if (State() != 4) return kTwainSequenceError;
    // The source gets a writable pointer, so it works on a copy and the caller's const structure
    // cannot change.
    TW_GRAYRESPONSE copy = response;
    return Call(DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, Ref(copy));
}

TwainResult CTWAINSession::SetRGBResponse(const TW_RGBRESPONSE& response)
{
    if (State() != 4) return kTwainSequenceError;
    TW_RGBRESPONSE copy = response;
    return Call(DG_IMAGE, DAT_RGBRESPONSE, MSG_SET, Ref(copy));
}

// The message goes out under DAT_USERINTERFACE without any change of state, and data is not
// checked, so it has to suit the message.
TwainResult CTWAINSession::SendCustomMessage(TW_UINT16 message, TW_MEMREF data)
{
    if (State() < 4) return kTwainSequenceError;
    return Call(DG_CONTROL, DAT_USERINTERFACE, message, data);
}

TwainResult CTWAINSession::GetCustomExtInfo(TW_MEMREF info)
{
    if (State() < 6) return kTwainSequenceError;
    return Call(DG_IMAGE, kSourceExtInfoDataType, MSG_GET, info);
}

// Can arrive while EnableDS is still inside its call. The message and the state are set before the
// event is signalled, so that a woken waiter finds them in place.
void CTWAINSession::Notify(TW_UINT16 message)
{
    m_lastMessage = message;
    if (message == MSG_XFERREADY) m_state = 6;
    if (m_event != nullptr) SetEvent(m_event);
}

// Stands where a source expects the manager's entry point, so here the source is the origin and
// the application the destination. A message arrives either as the message argument under DAT_NULL
// or inside a TW_CALLBACK; other operations get TWRC_FAILURE.
TW_UINT16 TwainDsmEntry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32, TW_UINT16 dataType, TW_UINT16 message,
                        TW_MEMREF data)
{
    if (origin == nullptr || destination == nullptr) return TWRC_FAILURE;
    TW_UINT16 carried = 0;
    if (dataType == DAT_NULL) {
        carried = message;
    } else if (dataType == DAT_CALLBACK && message == MSG_INVOKE_CALLBACK && data != nullptr) {
        TW_CALLBACK callback{};
        // Copying the structure out means data need not be aligned for it.
        std::memcpy(&callback, data, sizeof callback);
        carried = static_cast<TW_UINT16>(callback.Message);
    } else {
        return TWRC_FAILURE;
    }
    // LoadSource hands the same entry point to each source it equips, so the destination's Id is
    // what finds the right session.
    TwainSessionMap::WithSession(destination->Id, [carried](CTWAINSession& session) { session.Notify(carried); });
    return TWRC_SUCCESS;
}
