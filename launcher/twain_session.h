#pragma once

// The adapter's own TWAIN source manager: one session per scan wrapper
// loads the scanner's data source, calls its DS_Entry with the triplets the
// wrapper needs and keeps the TWAIN state a manager would keep.
//
// Every operation answers a TWAIN result word: the return code in the low
// 16 bits and, for a failure or a check-status, the condition code in the
// high 16 bits; 0 is success.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "launcher/twain_number.h"
#include "platform/base/win_types.h"
#include "platform/sync/messages.h"
#include "platform/twain/twain.h"

using TwainResult = TW_UINT32;

constexpr TwainResult MakeTwainResult(TW_UINT16 returnCode, TW_UINT16 condition)
{
    return (static_cast<TwainResult>(condition) << 16) | returnCode;
}
constexpr TW_UINT16 ReturnCodeOf(TwainResult result) { return static_cast<TW_UINT16>(result & 0xFFFF); }
constexpr TW_UINT16 ConditionOf(TwainResult result) { return static_cast<TW_UINT16>(result >> 16); }

// Results the session makes itself.
constexpr TwainResult kTwainSequenceError = MakeTwainResult(TWRC_FAILURE, TWCC_SEQERROR);  // 0x000B0001
constexpr TwainResult kTwainBummer = MakeTwainResult(TWRC_FAILURE, TWCC_BUMMER);           // 0x00010001
constexpr TwainResult kTwainLowMemory = MakeTwainResult(TWRC_FAILURE, TWCC_LOWMEMORY);     // 0x00020001
constexpr TwainResult kTwainBadValue = MakeTwainResult(TWRC_FAILURE, TWCC_BADVALUE);       // 0x000A0001
static_assert(kTwainSequenceError == 0x000B0001 && kTwainBummer == 0x00010001 && kTwainLowMemory == 0x00020001 &&
              kTwainBadValue == 0x000A0001);

// The data source's own message numbers and data type.
constexpr TW_UINT16 kSourceIdentityQuery = 0x8001;
constexpr TW_UINT16 kSourceExtInfoDataType = 0x8001;

// An image-layout frame in inches, as the wrapper sees it.
struct TwainFrameInches {
    CTwainNumber left, top, right, bottom;
};

class CTWAINSession {
public:
    CTWAINSession();
    ~CTWAINSession();
    CTWAINSession(const CTWAINSession&) = delete;
    CTWAINSession& operator=(const CTWAINSession&) = delete;

    TW_IDENTITY& ApplicationIdentity() { return m_appIdentity; }
    const TW_IDENTITY& SourceIdentity() const { return m_sourceIdentity; }
    int State() const { return m_state.load(); }
    HANDLE Event() const { return m_event; }
    TW_UINT16 LastMessage() const { return m_lastMessage.load(); }
    TW_UINT16 Units() const { return m_units; }
    const std::map<TW_UINT16, CTwainNumber>& CachedValues() const { return m_cache; }

    // State 2 to 3: the manager is open (the wrapper's Initialize).
    TwainResult OpenDSM();
    TwainResult OpenDS(const WCHAR* path);
    TwainResult CloseDS();
    TwainResult CloseDSM();
    TwainResult EnableDS(HANDLE* event);
    TwainResult DisableDS();
    // From states 5 to 7 back to 4 (source open), with the triplets each
    // state allows: MSG_ENDXFER in 7, MSG_RESET in 6, MSG_DISABLEDS in 5.
    void StepDownToOpen();
    // TWRC_NOTDSEVENT when the message is not the source's; otherwise the
    // message the source carries comes out in *message.
    TwainResult ProcessEvent(MSG* windowMessage, TW_UINT16* message);
    TwainResult GetImageInfo(TW_IMAGEINFO* info);
    TwainResult GetImageLayout(TwainFrameInches* frame, TW_UINT32* document, TW_UINT32* page, TW_UINT32* frameNumber);
    TwainResult SetImageLayout(const TwainFrameInches& frame, TW_UINT32 document, TW_UINT32 page,
                               TW_UINT32 frameNumber);
    TwainResult SetupMemXfer(TW_SETUPMEMXFER* setup);
    TwainResult ImageMemXfer(TW_IMAGEMEMXFER* transfer);
    TwainResult EndXfer(bool* pending, TW_UINT32* endOfJob);
    TwainResult ResetXfer();

    TwainResult GetCapability(TW_UINT16 cap, TW_UINT16* itemType, CTwainNumber* value);
    TwainResult GetAllValues(TW_UINT16 cap, TW_UINT16* itemType, std::vector<CTwainNumber>* values);
    TwainResult SetCapability(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT16 containerType, bool empty,
                              const CTwainNumber& value);
    TwainResult SetCapability(TW_UINT16 cap, TW_UINT16 itemType, const CTwainNumber& value)
    {
        return SetCapability(cap, itemType, TWON_ONEVALUE, false, value);
    }
    TwainResult GetStringValues(TW_UINT16 cap, TW_UINT16* itemType, std::vector<std::string>* texts,
                                TW_UINT32* currentIndex);
    TwainResult GetStringCurrent(TW_UINT16 cap, TW_UINT16* itemType, std::string* text);
    TwainResult SetStringCapability(TW_UINT16 cap, TW_UINT16 itemType, const std::string& text);

    TwainResult SetCustomDSData(TW_UINT32 length, TW_HANDLE data);
    TwainResult SetGrayResponse(const TW_GRAYRESPONSE& response);
    TwainResult SetRGBResponse(const TW_RGBRESPONSE& response);
    TwainResult SendCustomMessage(TW_UINT16 message, TW_MEMREF data);
    TwainResult GetCustomExtInfo(TW_MEMREF info);

    // What TwainDsmEntry does for this session: the message is kept,
    // MSG_XFERREADY moves to state 6, the event is signalled.
    void Notify(TW_UINT16 message);

    static CTwainNumber ToInches(const CTwainNumber& value, TW_UINT16 units);
    static CTwainNumber FromInches(const CTwainNumber& value, TW_UINT16 units);
    static bool IsLengthCapability(TW_UINT16 cap);
    static bool IsResolutionCapability(TW_UINT16 cap);

private:
    TwainResult LoadSource();
    void UnloadSource();
    // One call into the source, guarded, with the status rule applied.
    TwainResult Call(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data);
    TwainResult CallRaw(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data,
                        TW_UINT16* returnCode);
    TwainResult CompleteStatus(TW_UINT16 returnCode);
    TwainResult CloseAndFail(TwainResult result);
    // The container a capability call returned, read and freed.
    TwainResult ReadContainer(TW_CAPABILITY& capability, bool allValues, TW_UINT16* itemType,
                              std::vector<CTwainNumber>* values, CTwainNumber* current);
    TwainResult ReadStringContainer(TW_CAPABILITY& capability, TW_UINT16* itemType, std::vector<std::string>* texts,
                                    TW_UINT32* currentIndex);
    CTwainNumber ToAdapterUnits(TW_UINT16 cap, TW_UINT16 itemType, const CTwainNumber& value) const;
    CTwainNumber ToSourceUnits(TW_UINT16 cap, TW_UINT16 itemType, const CTwainNumber& value) const;

    HWND m_parent = nullptr;
    HMODULE m_module = nullptr;
    DSENTRYPROC m_dsEntry = nullptr;
    TW_IDENTITY m_appIdentity{};
    TW_IDENTITY m_sourceIdentity{};
    std::atomic<int> m_state{2};
    HANDLE m_event = nullptr;
    std::atomic<TW_UINT16> m_lastMessage{0};
    std::u16string m_path;
    std::map<TW_UINT16, CTwainNumber> m_cache;
    TwainFrameInches m_frame{};
    TW_UINT32 m_frameDocument = 0;
    TW_UINT32 m_framePage = 0;
    TW_UINT32 m_frameNumber = 0;
    TW_UINT16 m_units = TWUN_INCHES;
};

// The manager entry point a data source calls back.
TW_UINT16 TwainDsmEntry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dataType,
                        TW_UINT16 message, TW_MEMREF data);
