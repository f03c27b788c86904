#pragma once

// The scripted low-level driver. J82FakeLD.so exports the driver's two
// functions with their real signatures:
//
//     extern "C" int Control(void* pvDevHandle, DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut,
//                            const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
//                            BSTR* pstrError);
//     extern "C" int Read(void* pvDevHandle, BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut,
//                         DWORD* pdwBoundary);
//
// (J82FakeLDNoRead.so only Control; J82FakeLDStuckPoll.so never returns
// from the button poll). Every call is recorded here; what a
// call answers comes from the scripts set here: per control code a queue of
// one-shot answers, then a standing answer, else success with nothing to
// give; per Read call the next step of the read script. J82FakePYRUtils.so
// exports ExtractHELP(const WCHAR* source, const WCHAR* destination) and
// records its two texts.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "tests/fakes/fake_export.h"

namespace fake_lld {

// File names of the libraries beside the test programs, and the names the
// HAL loads them by.
inline constexpr const char* kDriver = "J82FakeLD.so";
inline constexpr const char* kDriverWithoutRead = "J82FakeLDNoRead.so";
// Its button poll never returns; it first sets the event named below.
inline constexpr const char* kDriverWithStuckPoll = "J82FakeLDStuckPoll.so";
inline constexpr const char16_t* kStuckPollEvent = u"Global\\J82FakeLD_StuckPoll";
inline constexpr const char* kHelpLibrary = "J82FakePYRUtils.so";
inline constexpr const char* kDriverInstalledName = "J82LD.so";
inline constexpr const char* kHelpInstalledName = "PYRUtils.so";

struct ControlCall {
    void* handle = nullptr;
    DWORD code = 0;
    bool xmlInGiven = false;
    std::u16string xmlIn;
    bool xmlOutGiven = false;
    bool bufInGiven = false;
    std::vector<BYTE> bufIn;  // the stSizeIn bytes of pvBufIn
    size_t sizeIn = 0;
    bool bufOutGiven = false;
    bool sizeOutGiven = false;
    size_t sizeOut = 0;  // *pstSizeOut on entry
    bool errorGiven = false;
    bool errorWasNull = true;  // *pstrError on entry
};

struct ControlAnswer {
    bool succeed = true;
    // Into *pstrXMLOut when the caller gave one.
    std::optional<std::u16string> xmlOut;
    // Into *pstrError when the caller gave one; without it the document
    // carries code 0 on success and 1 on failure.
    std::optional<std::u16string> error;
    // Copied into pvBufOut, at most *pstSizeOut bytes.
    std::vector<BYTE> bufOut;
    // What *pstSizeOut receives; without it the bytes copied, or, with no
    // output buffer, the size of bufOut.
    std::optional<size_t> sizeOut;
};

struct ReadStep {
    bool succeed = true;
    std::vector<BYTE> data;         // copied up to the buffer's size
    std::u16string meta;            // into *pstrMetaOut (metadata or error document)
    std::optional<DWORD> boundary;  // left unwritten without one
    // What *pstActualSizeOut receives; without it the bytes copied (a
    // driver that claims more than it was given room for).
    std::optional<size_t> sizeReported;
};

struct ReadCall {
    void* handle = nullptr;
    size_t bufferSize = 0;
    bool metaWasNull = true;  // *pstrMetaOut on entry
    DWORD boundaryOnEntry = 0;
    size_t copied = 0;
};

// Everything back to the start: no calls, no scripts; an open answers the
// handle kHandle.
J82_FAKE_API void Reset();
inline constexpr ULONGLONG kHandle = 0x0000C0DE00000042ull;

// The error document the driver writes: "<Result><ErrorCode>code</ErrorCode>
// <Description>text</Description></Result>".
J82_FAKE_API std::u16string ErrorDocument(DWORD code, const std::u16string& text = u"Scripted error");

J82_FAKE_API void SetAnswer(DWORD code, const ControlAnswer& answer);
// The answer of every code with neither a queued nor a standing answer of
// its own (in place of success with nothing, or the open's handle).
J82_FAKE_API void SetDefaultAnswer(const ControlAnswer& answer);
J82_FAKE_API void QueueAnswer(DWORD code, const ControlAnswer& answer);
J82_FAKE_API void QueueReads(const std::vector<ReadStep>& steps);
// Runs inside every Control call, after it was recorded.
J82_FAKE_API void SetControlHook(std::function<void(const ControlCall&)> hook);

J82_FAKE_API std::vector<ControlCall> ControlCalls();
// The recorded calls of one code.
J82_FAKE_API std::vector<ControlCall> CallsOf(DWORD code);
J82_FAKE_API std::vector<ReadCall> ReadCalls();
J82_FAKE_API void ClearCalls();
// Copies of a fake driver loaded now.
J82_FAKE_API LONG LoadedCount();

J82_FAKE_API std::vector<std::pair<std::u16string, std::u16string>> HelpExtractions();

// Used by the fake libraries.
J82_FAKE_API int RunControl(void* handle, DWORD code, const WCHAR* xmlIn, BSTR* xmlOut, const void* bufIn,
                            size_t sizeIn, void* bufOut, size_t* sizeOut, BSTR* error);
J82_FAKE_API int RunRead(void* handle, BYTE* buffer, size_t* size, BSTR* meta, DWORD* boundary);
J82_FAKE_API void NoteLoaded(bool loaded);
J82_FAKE_API void RecordHelpExtraction(const WCHAR* source, const WCHAR* destination);

}  // namespace fake_lld
