#pragma once

// IVBuffer: a named buffer of shared memory that every process of the
// machine can open by its name (a named file mapping). IVBufferName adds
// the query of that name to the buffer's own methods. Slot numbers count
// IUnknown's and IDispatch's seven methods first.
#include "platform/com/dispatch.h"
#include "rasterbuffers/raster_buffer_ids.h"

class IVBuffer : public IDispatch {
public:
    // 7: the buffer's name (a new string; empty when the buffer has none yet).
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;
    // 8: opens the existing buffer of that name.
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR name) = 0;
    // 9: creates a buffer of that many bytes under that name (a null or empty
    // name: the buffer makes a name of its own).
    virtual HRESULT STDMETHODCALLTYPE Create(LONGLONG sizeInBytes, BSTR name) = 0;
    // 10: closes the buffer; its mapped views stay valid until unmapped.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // 11: maps length bytes from offset (0 maps from the start); a length of
    // 0 maps the whole buffer.
    virtual HRESULT STDMETHODCALLTYPE Map(LONGLONG offset, LONGLONG length, BYTE** pointer) = 0;
    // 12: unmaps a pointer that Map handed out.
    virtual HRESULT STDMETHODCALLTYPE Unmap(BYTE* pointer) = 0;
    // 13: the buffer's size in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* sizeInBytes) = 0;
};
J82_INTERFACE_ID(IVBuffer, IID_IVBuffer);

class IVBufferName : public IVBuffer {
public:
    // 14: S_OK when a buffer is open or created, S_FALSE when not.
    virtual HRESULT STDMETHODCALLTYPE IsOpen() = 0;
    // 15: how many views of this object are mapped.
    virtual HRESULT STDMETHODCALLTYPE GetMappedViewCount(LONG* count) = 0;
    // 16: opens the buffer of that name, or creates it with that size when it
    // does not exist.
    virtual HRESULT STDMETHODCALLTYPE OpenOrCreate(LONGLONG sizeInBytes, BSTR name) = 0;
    // 17: the buffer's name (a new string).
    virtual HRESULT STDMETHODCALLTYPE GetBufferName(BSTR* name) = 0;
    // 18: S_OK while the buffer's name still names this very buffer; S_FALSE
    // when the name now names another buffer (one made anew under it) or
    // none, or the buffer is not open.
    virtual HRESULT STDMETHODCALLTYPE IsCurrentUnderName() = 0;
};
J82_INTERFACE_ID(IVBufferName, IID_IVBufferName);
