// The fake driver library: both exports hand their calls to the journal.
#include "tests/fakes/lld/fake_lld.h"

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
