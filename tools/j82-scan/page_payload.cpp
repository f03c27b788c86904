/*
 * Builds one COM object out of two parts: the caller's block set and a new page descriptor that
 * also remembers the metadata document. PagePayload answers QueryInterface by handing out either
 * part, so a caller reaches both through one IUnknown. The document goes in through
 * SetDescriptionXml and comes out once through TakePageDocument. PageDescriptor has no reference
 * count of its own and lives and dies with the payload.
 */
#include "tools/j82-scan/page_payload.h"

#include <atomic>

#include "platform/base/mutex.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/raster_buffer_ids.h"

namespace j82scan {

// The page descriptor: a real descriptor that also keeps the document it
// was described by.
class PageDescriptor : public IRasterBlockDescriptor {
public:
    // Neither pointer is counted here: the payload holds inner, and counting the owner would be a
    // cycle that keeps the payload from being freed.
    explicit PageDescriptor(IRasterBlockDescriptor* inner, IUnknown* owner) : m_inner(inner), m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // The owner answers for identity and lifetime, so a descriptor pointer held by a caller
        // keeps the whole payload alive and leads back to its IUnknown.
        return m_owner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        return m_inner->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        return m_inner->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
    }

#define J82_PAGE_VALUE(name)                                                                        \
    HRESULT STDMETHODCALLTYPE Get##name(LONG* value) override { return m_inner->Get##name(value); } \
    HRESULT STDMETHODCALLTYPE Set##name(LONG value) override { return m_inner->Set##name(value); }
    // Width, for example, becomes GetWidth and SetWidth, both passed to the inner descriptor.
    J82_PAGE_VALUE(Compression)
    J82_PAGE_VALUE(Pixels)
    J82_PAGE_VALUE(Interleave)
    J82_PAGE_VALUE(Alignment)
    J82_PAGE_VALUE(LineOrder)
    J82_PAGE_VALUE(PixelOrder)
    J82_PAGE_VALUE(PixelGender)
    J82_PAGE_VALUE(BitOrder)
    J82_PAGE_VALUE(BytesPerLine)
    J82_PAGE_VALUE(Page)
    J82_PAGE_VALUE(Image)
    J82_PAGE_VALUE(Side)
    J82_PAGE_VALUE(LineOffset)
    J82_PAGE_VALUE(NumberOfLines)
    J82_PAGE_VALUE(Left)
    J82_PAGE_VALUE(Top)
    J82_PAGE_VALUE(Width)
    J82_PAGE_VALUE(Length)
    J82_PAGE_VALUE(XResolution)
    J82_PAGE_VALUE(YResolution)
    J82_PAGE_VALUE(ErrorCode)
    J82_PAGE_VALUE(Boundary)
    J82_PAGE_VALUE(BitsPerPixel)
    J82_PAGE_VALUE(LinesPerSide)
    J82_PAGE_VALUE(SideOrder)
#undef J82_PAGE_VALUE

    HRESULT STDMETHODCALLTYPE CopyTo(IRasterBlockDescriptor* target) override { return m_inner->CopyTo(target); }
    HRESULT STDMETHODCALLTYPE CopyFrom(IRasterBlockDescriptor* source) override { return m_inner->CopyFrom(source); }
    HRESULT STDMETHODCALLTYPE GetDescriptionXml(BSTR* xml) override { return m_inner->GetDescriptionXml(xml); }
    HRESULT STDMETHODCALLTYPE SetDescriptionXml(BSTR xml) override
    {
        {
            platform::MutexLock guard(m_lock);
            // The length comes from the BSTR itself, so embedded zeros survive; a null one clears
            // the document. The text is kept whatever the inner descriptor then answers.
            m_document = xml != nullptr ? std::u16string(xml, SysStringLen(xml)) : std::u16string();
        }
        return m_inner->SetDescriptionXml(xml);
    }

    std::u16string TakeDocument() J82_EXCLUDES(m_lock)
    {
        platform::MutexLock guard(m_lock);
        std::u16string document;
        // The swap leaves the member empty, so a second take gives "" until a new description
        // comes.
        document.swap(m_document);
        return document;
    }

private:
    IRasterBlockDescriptor* m_inner;  // held by the payload
    IUnknown* m_owner;
    // Guards the document: whoever describes the page sets it, the
    // page's consumer takes it, on either thread. Held only around the string, never across the
    // inner descriptor's calls.
    platform::Mutex m_lock;
    std::u16string m_document J82_GUARDED_BY(m_lock);
};

class PagePayload : public IUnknown {
public:
    // The view just stores the this pointer, so it may be passed before construction ends.
    PagePayload(IUnknown* blockSet, IRasterBlockDescriptor* page)
        : m_set(blockSet), m_page(page), m_pageView(page, this)
    {
    }
    virtual ~PagePayload() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IRasterBlockDescriptor) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IRasterBlockDescriptor*>(&m_pageView);
            // The count taken is the payload's, which the view's Release gives back.
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IRasterBlocks) || IsEqualIID(iid, IID_IRasterBlockInfo)) {
            // The pointer is the set's own and is counted there, so it does not keep the payload
            // alive.
            return m_set->QueryInterface(iid, object);
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        // The result of the decrement is tested, not m_refs read again: by then another thread's
        // Release may already have deleted the object.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    PageDescriptor& Page() { return m_pageView; }

private:
    CComPtr<IUnknown> m_set;
    // Declared before m_pageView, which keeps a raw pointer to it: built earlier and destroyed
    // later.
    CComPtr<IRasterBlockDescriptor> m_page;
    PageDescriptor m_pageView;
    // Starts at 0; the CComPtr in MakePagePayload takes the first reference.
    std::atomic<LONG> m_refs{0};
};

CComPtr<IUnknown> MakePagePayload(IUnknown* blockSet)
{
    CComPtr<IRasterBlockDescriptor> page;
    if (FAILED(page.CoCreateInstance(CLSID_RasterBlockDescriptor)) || blockSet == nullptr) return nullptr;
    return CComPtr<IUnknown>(static_cast<IUnknown*>(new PagePayload(blockSet, page)));
}

std::u16string TakePageDocument(IUnknown* payload)
{
    // The cast is unchecked: payload must come from MakePagePayload, as another IUnknown would be
    // undefined behaviour.
    return payload != nullptr ? static_cast<PagePayload*>(payload)->Page().TakeDocument() : std::u16string();
}

}  // namespace j82scan
