// The fake driver library: both exports hand their calls to the journal.
// J82FakeLDStuckPoll.so's button poll never returns: it sets the named
// event kStuckPollEvent and stays in the call.
#include "tests/fakes/lld/fake_lld.h"

#ifdef J82_FAKE_LLD_STUCK_POLL
#include <chrono>
#include <thread>

#include "driver/api/lld_control_codes.h"
#include "platform/sync/sync.h"
#endif

namespace {

struct LoadNote {
    LoadNote() { fake_lld::NoteLoaded(true); }
    ~LoadNote() { fake_lld::NoteLoaded(false); }
};
const LoadNote g_loadNote;

}  // namespace

extern "C" J82_FAKE_API int Control(void* pvDevHandle, DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut,
                                    const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
                                    BSTR* pstrError)
{
#ifdef J82_FAKE_LLD_STUCK_POLL
    if (dwControlCode == PYRLLD_CC_POLL_BUTTONS) {
        HANDLE stuck = CreateEventW(nullptr, TRUE, FALSE, fake_lld::kStuckPollEvent);
        SetEvent(stuck);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
#endif
    return fake_lld::RunControl(pvDevHandle, dwControlCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut,
                                pstSizeOut, pstrError);
}

#ifndef J82_FAKE_LLD_WITHOUT_READ
extern "C" J82_FAKE_API int Read(void* pvDevHandle, BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut,
                                 DWORD* pdwBoundary)
{
    return fake_lld::RunRead(pvDevHandle, pbyBufferOut, pstActualSizeOut, pstrMetaOut, pdwBoundary);
}
#endif
