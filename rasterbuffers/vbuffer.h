#pragma once

// VBuffer: a named buffer of shared memory over a named file mapping. Every
// process that opens the name (through a VBuffer or OpenFileMappingW) sees
// the same bytes. Sizes are whole pages: a created buffer is rounded up,
// and an opened one is as large as its mapping's pages. Creating a name
// that exists shares that buffer when it is large enough (else
// ERROR_ALREADY_EXISTS), as creating the mapping does. Views may start at
// any offset: the view starts at the 64 KiB boundary below it and the
// pointer handed out points at the offset. A created buffer admits only
// its creator's account and the local system account (creator_access.h):
// a process of another account cannot open it. Free threaded.
#include <map>
#include <string>

#include "platform/base/mutex.h"
#include "platform/com/atl/atl.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace rasterbuffers {

class CVBuffer : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVBufferName, &IID_IVBufferName> {
public:
    BEGIN_COM_MAP(CVBuffer)
        COM_INTERFACE_ENTRY(IVBuffer)
        COM_INTERFACE_ENTRY(IVBufferName)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    void FinalRelease();

    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE Open(BSTR name) override;
    HRESULT STDMETHODCALLTYPE Create(LONGLONG sizeInBytes, BSTR name) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE Map(LONGLONG offset, LONGLONG length, BYTE** pointer) override;
    HRESULT STDMETHODCALLTYPE Unmap(BYTE* pointer) override;
    HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* sizeInBytes) override;
    HRESULT STDMETHODCALLTYPE IsOpen() override;
    HRESULT STDMETHODCALLTYPE GetMappedViewCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE OpenOrCreate(LONGLONG sizeInBytes, BSTR name) override;
    HRESULT STDMETHODCALLTYPE GetBufferName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE IsCurrentUnderName() override;

private:
    HRESULT OpenLocked(BSTR name) J82_REQUIRES(m_lock);
    HRESULT CreateLocked(LONGLONG sizeInBytes, BSTR name) J82_REQUIRES(m_lock);
    void CloseLocked() J82_REQUIRES(m_lock);

    // Guards the mapping, its name and size and the views handed out; held across the platform's mapping calls,
    // which take no lock of this object.
    platform::Mutex m_lock;
    HANDLE m_mapping J82_GUARDED_BY(m_lock) = nullptr;
    std::u16string m_name J82_GUARDED_BY(m_lock);
    LONGLONG m_size J82_GUARDED_BY(m_lock) = 0;
    std::map<BYTE*, void*> m_views J82_GUARDED_BY(m_lock);  // pointer handed out -> the view's base
};

}  // namespace rasterbuffers
