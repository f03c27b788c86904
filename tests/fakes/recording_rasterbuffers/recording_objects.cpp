/*
 * Wraps the real raster-buffer components so that each call is written to the CallLog, and can be
 * answered by a script instead of the component. WrapComponent makes the outer wrapper for a class
 * id; from there a RasterBlocks wrapper makes further wrappers for the buffer and block descriptor
 * it hands out, so calls on those are recorded too. Wrappers passed in as arguments are unwrapped
 * first, and the real component sees only real objects. A method looks up its script, forwards if
 * there is none, and ends in Note, which writes the line and returns the result.
 */
#include "tests/fakes/recording_rasterbuffers/recording_objects.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/atl.h"
#include "rasterbuffers/descriptor_fields.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace recording_rasterbuffers {

namespace {

// {5A1D2C7E-0B3F-4E61-9C1A-7D2E8F90A1B3}: what every wrapper answers, to find
// the real component behind it.
constexpr IID IID_IRecordingWrapper = {0x5A1D2C7E, 0x0B3F, 0x4E61, {0x9C, 0x1A, 0x7D, 0x2E, 0x8F, 0x90, 0xA1, 0xB3}};

// Private to the wrappers, so a successful query for it proves that an object is one of them. The
// name is a reference into the wrapper and has to be copied before the wrapper is released.
class IRecordingWrapper : public IUnknown {
public:
    virtual IUnknown* Inner() = 0;  // no reference added
    virtual const std::string& Name() = 0;
};

// The cast to unsigned prints failures as their usual eight digits: E_POINTER gives 0x80004003.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Keeps a null text apart from an empty one in the log: null without quotes, against a pair of
// quotes.
std::string Text(BSTR text) { return text == nullptr ? "null" : "\"" + platform::Narrow(text) + "\""; }
std::string Number(long long value) { return std::to_string(value); }

// The value is read only after success and through a non-null pointer, since a failed call need
// not have written it. A value of 3 gives " -> 3".
template <class T>
std::string Out(HRESULT hr, const T* value)
{
    return SUCCEEDED(hr) && value != nullptr ? " -> " + Number(static_cast<long long>(*value)) : "";
}

// The real interface behind a wrapper (or the argument itself), and its name.
template <class Interface>
Interface* Unwrapped(Interface* given, std::string& name)
{
    if (given == nullptr) {
        name = "null";
        return nullptr;
    }
    IRecordingWrapper* wrapper = nullptr;
    // An object that is no wrapper goes to the component as it is and is logged as "foreign".
    if (FAILED(given->QueryInterface(IID_IRecordingWrapper, reinterpret_cast<void**>(&wrapper)))) {
        name = "foreign";
        return given;
    }
    name = wrapper->Name();
    Interface* inner = nullptr;
    // The block descriptor of a RasterBlocks passes the wrapper query on to its owner. The name is
    // then "RasterBlocks#1", without ".Descriptor", and Inner is the real RasterBlocks, so the
    // descriptor interface has to be asked for again here.
    wrapper->Inner()->QueryInterface(InterfaceIdOf<Interface>(), reinterpret_cast<void**>(&inner));
    wrapper->Release();
    if (inner != nullptr) inner->Release();  // the wrapper keeps it alive
    return inner != nullptr ? inner : given;
}

// Reference counting, the record and the scripts, shared by the wrappers.
class RecorderBase : public IRecordingWrapper {
public:
    RecorderBase(std::shared_ptr<CallLog> log, std::string kind, std::string name)
        : m_log(std::move(log)), m_kind(std::move(kind)), m_name(std::move(name))
    {
    }
    // Has to be virtual: ReleaseCount deletes through this base, and the derived class holds the
    // references to the real component.
    virtual ~RecorderBase() = default;

    const std::string& Name() override { return m_name; }

protected:
    ULONG AddRefCount() { return static_cast<ULONG>(m_refs.fetch_add(1) + 1); }
    ULONG ReleaseCount()
    {
        // Kept in a local because m_refs is gone once the object has deleted itself.
        const LONG left = m_refs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // Scripts go by kind, not by name: "VBuffer.Open" answers for VBuffer#1 and VBuffer#2 alike.
    std::optional<HRESULT> Scripted(const char* method) const { return m_log->Scripted(m_kind + "." + method); }
    // Hands the result back unchanged so that a method can record and return in one statement.
    // Name "VBuffer#1", method "Close" and S_OK give "VBuffer#1.Close() = 0x00000000".
    HRESULT Note(const char* method, const std::string& arguments, HRESULT hr, const std::string& result = {})
    {
        m_log->Add(m_name + "." + method + "(" + arguments + ") = " + Hex(hr) + result);
        return hr;
    }

    std::shared_ptr<CallLog> m_log;
    std::string m_kind;
    std::string m_name;

private:
    // Starts at one: whoever creates a wrapper owns that first reference and has to release it or
    // pass it on.
    std::atomic<LONG> m_refs{1};
};

// Forwards a call whose arguments need no translation.
#define J82_FORWARD(method, arguments, call)                                             \
    do {                                                                                 \
        if (auto scripted = Scripted(method)) return Note(method, arguments, *scripted); \
        return Note(method, arguments, call);                                            \
    } while (0)

// A getter: records the value it answers.
#define J82_FORWARD_GET(method, value, call)                                      \
    do {                                                                          \
        if (auto scripted = Scripted(method)) return Note(method, "", *scripted); \
        const HRESULT hr_ = call;                                                 \
        return Note(method, "", hr_, Out(hr_, value));                            \
    } while (0)

// Serves IVBuffer and IVBufferName from one object, over a real buffer that may support only the
// first.
class CRecordingVBuffer : public RecorderBase, public IDispatchImpl<IVBufferName, &IID_IVBufferName> {
public:
    CRecordingVBuffer(IVBuffer* inner, std::shared_ptr<CallLog> log, std::string name)
        : RecorderBase(std::move(log), "VBuffer", std::move(name)), m_inner(inner)
    {
        // The result is not needed: m_innerName stays null if the buffer lacks the interface, and
        // QueryInterface then refuses it as the real buffer does.
        inner->QueryInterface(IID_IVBufferName, reinterpret_cast<void**>(&m_innerName));
    }

    IUnknown* Inner() override { return m_inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the same pointer each time, as COM requires for comparing
        // identities. The cast through IVBuffer also chooses one of the two IUnknown bases.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IVBuffer))
            *object = static_cast<IVBuffer*>(this);
        else if (IsEqualIID(iid, IID_IVBufferName) && m_innerName != nullptr)
            *object = static_cast<IVBufferName*>(this);
        else if (IsEqualIID(iid, IID_IRecordingWrapper)) *object = static_cast<IRecordingWrapper*>(this);
        else return E_NOINTERFACE;
        AddRefCount();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override
    {
        // Written out rather than through J82_FORWARD_GET, which can log numbers only.
        if (auto scripted = Scripted("GetName")) return Note("GetName", "", *scripted);
        const HRESULT hr = m_inner->GetName(name);
        return Note("GetName", "", hr, SUCCEEDED(hr) && name != nullptr ? " -> " + Text(*name) : "");
    }
    // The macro pastes the forwarded call in as text, so the real Open runs only when no script
    // answers.
    HRESULT STDMETHODCALLTYPE Open(BSTR name) override { J82_FORWARD("Open", Text(name), m_inner->Open(name)); }
    HRESULT STDMETHODCALLTYPE Create(LONGLONG size, BSTR name) override
    {
        J82_FORWARD("Create", Number(size) + ", " + Text(name), m_inner->Create(size, name));
    }
    HRESULT STDMETHODCALLTYPE Close() override { J82_FORWARD("Close", "", m_inner->Close()); }
    HRESULT STDMETHODCALLTYPE Map(LONGLONG offset, LONGLONG length, BYTE** pointer) override
    {
        const std::string arguments = Number(offset) + ", " + Number(length);
        if (auto scripted = Scripted("Map")) {
            // The real Map is skipped, so the pointer is cleared here; the caller cannot mistake
            // an old address for a mapped part.
            if (pointer != nullptr) *pointer = nullptr;
            return Note("Map", arguments, *scripted);
        }
        const HRESULT hr = m_inner->Map(offset, length, pointer);
        // Only a real address gets a part name. Each successful mapping takes a new number, even
        // if the address was used before.
        const bool mapped = SUCCEEDED(hr) && pointer != nullptr && *pointer != nullptr;
        return Note("Map", arguments, hr, mapped ? " -> " + m_log->NamePart(*pointer) : "");
    }
    HRESULT STDMETHODCALLTYPE Unmap(BYTE* pointer) override
    {
        // The log keeps names after a part is released, so a second Unmap of the same address is
        // still logged by its name; an address it never named is "unknown".
        J82_FORWARD("Unmap", m_log->PartName(pointer), m_inner->Unmap(pointer));
    }
    HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* size) override
    {
        // The macro stores the result before it formats the value. In a single argument list the
        // value could be read before the getter had written it.
        J82_FORWARD_GET("GetSize", size, m_inner->GetSize(size));
    }
    // m_innerName can be used without a test here and in the methods below: QueryInterface gives
    // out IVBufferName only when it is set.
    HRESULT STDMETHODCALLTYPE IsOpen() override { J82_FORWARD("IsOpen", "", m_innerName->IsOpen()); }
    HRESULT STDMETHODCALLTYPE GetMappedViewCount(LONG* count) override
    {
        J82_FORWARD_GET("GetMappedViewCount", count, m_innerName->GetMappedViewCount(count));
    }
    HRESULT STDMETHODCALLTYPE OpenOrCreate(LONGLONG size, BSTR name) override
    {
        J82_FORWARD("OpenOrCreate", Number(size) + ", " + Text(name), m_innerName->OpenOrCreate(size, name));
    }
    HRESULT STDMETHODCALLTYPE GetBufferName(BSTR* name) override
    {
        if (auto scripted = Scripted("GetBufferName")) return Note("GetBufferName", "", *scripted);
        const HRESULT hr = m_innerName->GetBufferName(name);
        return Note("GetBufferName", "", hr, SUCCEEDED(hr) && name != nullptr ? " -> " + Text(*name) : "");
    }
    HRESULT STDMETHODCALLTYPE IsCurrentUnderName() override
    {
        J82_FORWARD("IsCurrentUnderName", "", m_innerName->IsCurrentUnderName());
    }

private:
    CComPtr<IVBuffer> m_inner;
    CComPtr<IVBufferName> m_innerName;
};

// The methods of IRasterBlockDescriptor over m_inner, for a descriptor on
// its own and for the block descriptor of a RasterBlocks.
class CRecordingDescriptor : public RecorderBase,
                             public IDispatchImpl<IRasterBlockDescriptor, &IID_IRasterBlockDescriptor> {
public:
    // owner: the RasterBlocks wrapper whose block descriptor this is (its
    // other interfaces are the owner's), or null.
    CRecordingDescriptor(IRasterBlockDescriptor* inner, IUnknown* owner, std::shared_ptr<CallLog> log, std::string kind,
                         std::string name)
        : RecorderBase(std::move(log), std::move(kind), std::move(name)), m_inner(inner), m_owner(owner)
    {
    }

    IUnknown* Inner() override { return m_inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // With an owner, this object answers only for the descriptor interface itself. IUnknown
        // comes from the owner, so both have one COM identity.
        if (IsEqualIID(iid, IID_IRasterBlockDescriptor) ||
            (m_owner == nullptr && (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)))) {
            *object = static_cast<IRasterBlockDescriptor*>(this);
        } else if (m_owner == nullptr && IsEqualIID(iid, IID_IRecordingWrapper)) {
            *object = static_cast<IRecordingWrapper*>(this);
        } else {
            // Cannot loop: the owner makes a descriptor only for IID_IRasterBlockDescriptor, which
            // was answered above.
            return m_owner != nullptr ? m_owner->QueryInterface(iid, object) : E_NOINTERFACE;
        }
        AddRefCount();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

// Writes one getter and one setter per descriptor field. For Boundary they are GetBoundary, logged
// with the value it answers, and SetBoundary, logged with its argument, as in SetBoundary(3).
#define J82_RECORD_FIELD(Name)                                              \
    HRESULT STDMETHODCALLTYPE Get##Name(LONG* value) override               \
    {                                                                       \
        J82_FORWARD_GET("Get" #Name, value, m_inner->Get##Name(value));     \
    }                                                                       \
    HRESULT STDMETHODCALLTYPE Set##Name(LONG value) override                \
    {                                                                       \
        J82_FORWARD("Set" #Name, Number(value), m_inner->Set##Name(value)); \
    }
    J82_DESCRIPTOR_FIELDS(J82_RECORD_FIELD)
#undef J82_RECORD_FIELD

    HRESULT STDMETHODCALLTYPE CopyTo(IRasterBlockDescriptor* target) override
    {
        std::string name;
        // The component copies into the real target, so calls it makes on that target leave no
        // lines of their own; only CopyTo is logged.
        IRasterBlockDescriptor* real = Unwrapped(target, name);
        J82_FORWARD("CopyTo", name, m_inner->CopyTo(real));
    }
    HRESULT STDMETHODCALLTYPE CopyFrom(IRasterBlockDescriptor* source) override
    {
        std::string name;
        IRasterBlockDescriptor* real = Unwrapped(source, name);
        J82_FORWARD("CopyFrom", name, m_inner->CopyFrom(real));
    }
    HRESULT STDMETHODCALLTYPE GetDescriptionXml(BSTR* xml) override
    {
        // Only the result is logged; the XML answered is left out, while SetDescriptionXml logs
        // the text it is given.
        J82_FORWARD("GetDescriptionXml", "", m_inner->GetDescriptionXml(xml));
    }
    HRESULT STDMETHODCALLTYPE SetDescriptionXml(BSTR xml) override
    {
        J82_FORWARD("SetDescriptionXml", Text(xml), m_inner->SetDescriptionXml(xml));
    }

private:
    CComPtr<IRasterBlockDescriptor> m_inner;
    // Keeps the RasterBlocks wrapper alive while a caller holds nothing but its descriptor.
    CComPtr<IUnknown> m_owner;
};

// Serves IRasterBlocks and IRasterBlockInfo itself and gives the block descriptor as a separate
// object. It remembers which wrapper belongs to which real buffer, so that GetBuffer can answer
// with the one the caller attached.
class CRecordingRasterBlocks : public RecorderBase,
                               public IDispatchImpl<IRasterBlocks, &IID_IRasterBlocks>,
                               public IDispatchImpl<IRasterBlockInfo, &IID_IRasterBlockInfo> {
public:
    CRecordingRasterBlocks(IRasterBlocks* inner, std::shared_ptr<CallLog> log, std::string name)
        : RecorderBase(std::move(log), "RasterBlocks", std::move(name)), m_inner(inner)
    {
        // As with the buffer's second interface, null here means that QueryInterface refuses
        // IRasterBlockInfo.
        inner->QueryInterface(IID_IRasterBlockInfo, reinterpret_cast<void**>(&m_innerInfo));
    }

    IUnknown* Inner() override { return m_inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IRasterBlocks)) {
            *object = static_cast<IRasterBlocks*>(this);
        } else if (IsEqualIID(iid, IID_IRasterBlockInfo) && m_innerInfo != nullptr) {
            *object = static_cast<IRasterBlockInfo*>(this);
        } else if (IsEqualIID(iid, IID_IRecordingWrapper)) {
            *object = static_cast<IRecordingWrapper*>(this);
        } else if (IsEqualIID(iid, IID_IRasterBlockDescriptor)) {
            // Returns at once because the new descriptor wrapper already carries the caller's
            // reference; counting one on this object as well would keep it alive for good.
            return BlockDescriptor(object);
        } else {
            return E_NOINTERFACE;
        }
        AddRefCount();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

    HRESULT STDMETHODCALLTYPE Initialize(LONG blockSize, LONG blockCount) override
    {
        J82_FORWARD("Initialize", Number(blockSize) + ", " + Number(blockCount),
                    m_inner->Initialize(blockSize, blockCount));
    }
    HRESULT STDMETHODCALLTYPE GetBlockCount(LONG* count) override
    {
        J82_FORWARD_GET("GetBlockCount", count, m_inner->GetBlockCount(count));
    }
    HRESULT STDMETHODCALLTYPE FirstBlock() override { J82_FORWARD("FirstBlock", "", m_inner->FirstBlock()); }
    HRESULT STDMETHODCALLTYPE NextBlock() override { J82_FORWARD("NextBlock", "", m_inner->NextBlock()); }
    HRESULT STDMETHODCALLTYPE GetCurrentBlock(LONG* index) override
    {
        J82_FORWARD_GET("GetCurrentBlock", index, m_inner->GetCurrentBlock(index));
    }
    HRESULT STDMETHODCALLTYPE MapBlockPart(LONG offset, LONG size, BYTE** pointer) override
    {
        const std::string arguments = Number(offset) + ", " + Number(size);
        if (auto scripted = Scripted("MapBlockPart")) {
            if (pointer != nullptr) *pointer = nullptr;
            return Note("MapBlockPart", arguments, *scripted);
        }
        const HRESULT hr = m_inner->MapBlockPart(offset, size, pointer);
        const bool mapped = SUCCEEDED(hr) && pointer != nullptr && *pointer != nullptr;
        return Note("MapBlockPart", arguments, hr, mapped ? " -> " + m_log->NamePart(*pointer) : "");
    }
    HRESULT STDMETHODCALLTYPE ReleaseBlockPart(BYTE* pointer) override
    {
        J82_FORWARD("ReleaseBlockPart", m_log->PartName(pointer), m_inner->ReleaseBlockPart(pointer));
    }
    // Answers a wrapper in place of the real buffer. After AttachBuffer with VBuffer#1 it gives
    // that same wrapper back and logs " -> VBuffer#1".
    HRESULT STDMETHODCALLTYPE GetBuffer(IVBuffer** buffer) override
    {
        if (auto scripted = Scripted("GetBuffer")) {
            if (buffer != nullptr) *buffer = nullptr;
            return Note("GetBuffer", "", *scripted);
        }
        IVBuffer* real = nullptr;
        // A null argument is passed on as null, so the log shows how the real component answers
        // it.
        HRESULT hr = m_inner->GetBuffer(buffer != nullptr ? &real : nullptr);
        if (buffer != nullptr) *buffer = nullptr;
        std::string name;
        if (SUCCEEDED(hr) && real != nullptr) {
            IVBuffer* wrapper = WrapperOf(real);
            // Drops the reference GetBuffer gave; the wrapper and the m_buffers entry hold their
            // own.
            real->Release();
            // Called only for the name; the real pointer it returns is not needed.
            Unwrapped(wrapper, name);
            *buffer = wrapper;
        }
        return Note("GetBuffer", "", hr, name.empty() ? "" : " -> " + name);
    }
    HRESULT STDMETHODCALLTYPE AttachBuffer(IVBuffer* buffer) override
    {
        std::string name;
        // Comes before the script lookup because the scripted line names the buffer too.
        IVBuffer* real = Unwrapped(buffer, name);
        if (auto scripted = Scripted("AttachBuffer")) return Note("AttachBuffer", name, *scripted);
        const HRESULT hr = m_inner->AttachBuffer(real);
        // A foreign buffer is not remembered, since it would stand as its own wrapper and its
        // calls would go unrecorded. GetBuffer makes a wrapper for it instead.
        if (SUCCEEDED(hr) && buffer != nullptr && name != "foreign") Remember(real, buffer);
        return Note("AttachBuffer", name, hr);
    }
    HRESULT STDMETHODCALLTYPE GetBlockSize(LONG* size) override
    {
        J82_FORWARD_GET("GetBlockSize", size, m_inner->GetBlockSize(size));
    }
    HRESULT STDMETHODCALLTYPE GetFillLevel(LONG* level) override
    {
        J82_FORWARD_GET("GetFillLevel", level, m_inner->GetFillLevel(level));
    }
    HRESULT STDMETHODCALLTYPE SetFillLevel(LONG level) override
    {
        J82_FORWARD("SetFillLevel", Number(level), m_inner->SetFillLevel(level));
    }
    HRESULT STDMETHODCALLTYPE GetBoundary(LONG* boundary) override
    {
        J82_FORWARD_GET("GetBoundary", boundary, m_inner->GetBoundary(boundary));
    }
    HRESULT STDMETHODCALLTYPE SetBoundary(LONG boundary) override
    {
        J82_FORWARD("SetBoundary", Number(boundary), m_inner->SetBoundary(boundary));
    }
    HRESULT STDMETHODCALLTYPE GetFrontDataSize(LONG* count) override
    {
        J82_FORWARD_GET("GetFrontDataSize", count, m_inner->GetFrontDataSize(count));
    }
    HRESULT STDMETHODCALLTYPE GetFrontData(BYTE* buffer, LONG size, LONG* copied) override
    {
        // The line shows the size asked for, not the bytes or the count copied.
        J82_FORWARD("GetFrontData", Number(size), m_inner->GetFrontData(buffer, size, copied));
    }
    HRESULT STDMETHODCALLTYPE SetFrontData(BYTE* data, LONG count) override
    {
        J82_FORWARD("SetFrontData", Number(count), m_inner->SetFrontData(data, count));
    }
    HRESULT STDMETHODCALLTYPE GetBackDataSize(LONG* count) override
    {
        J82_FORWARD_GET("GetBackDataSize", count, m_inner->GetBackDataSize(count));
    }
    HRESULT STDMETHODCALLTYPE GetBackData(BYTE* buffer, LONG size, LONG* copied) override
    {
        J82_FORWARD("GetBackData", Number(size), m_inner->GetBackData(buffer, size, copied));
    }
    HRESULT STDMETHODCALLTYPE SetBackData(BYTE* data, LONG count) override
    {
        J82_FORWARD("SetBackData", Number(count), m_inner->SetBackData(data, count));
    }

    HRESULT STDMETHODCALLTYPE SetReserveSize(LONG size) override
    {
        // m_innerInfo is set whenever a caller can get here, because IRasterBlockInfo is given out
        // only then.
        J82_FORWARD("SetReserveSize", Number(size), m_innerInfo->SetReserveSize(size));
    }
    HRESULT STDMETHODCALLTYPE GetHeaderSize(LONG* size) override
    {
        J82_FORWARD_GET("GetHeaderSize", size, m_innerInfo->GetHeaderSize(size));
    }

private:
    // Makes a new wrapper on each query, all with the same name, such as
    // "RasterBlocks#1.Descriptor". Their scripts go by "RasterBlocks.Descriptor." and the method.
    // On failure the object stays null, as QueryInterface has already cleared it.
    HRESULT BlockDescriptor(void** object)
    {
        IRasterBlockDescriptor* real = nullptr;
        const HRESULT hr = m_inner->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&real));
        if (FAILED(hr)) return hr;
        auto* wrapper = new CRecordingDescriptor(real, static_cast<IRasterBlocks*>(this), m_log,
                                                 "RasterBlocks.Descriptor", m_name + ".Descriptor");
        // The wrapper took its own reference in its constructor, so the one from the query is
        // given back.
        real->Release();
        *object = static_cast<IRasterBlockDescriptor*>(wrapper);
        return S_OK;
    }

    // The wrapper of a real buffer the set answers: the one it was given or
    // made before, else a new one (a reference for the caller).
    IVBuffer* WrapperOf(IVBuffer* real)
    {
        // Held from the search to the insertion, so two threads asking for the same new buffer
        // cannot make two wrappers. NewName takes the log's lock inside this one; the log calls
        // nothing that would take them the other way round.
        platform::MutexLock guard(m_buffersLock);
        for (const auto& [known, wrapper] : m_buffers) {
            if (known == real) {
                wrapper->AddRef();
                return wrapper;
            }
        }
        // Takes the next VBuffer number but writes no "create" line, which comes from
        // WrapComponent alone. The first reference goes to the caller, and the list adds its own.
        IVBuffer* made = new CRecordingVBuffer(real, m_log, m_log->NewName("VBuffer"));
        m_buffers.emplace_back(real, made);
        return made;
    }

    // Adds without looking for an earlier entry; WrapperOf takes the first pair that matches.
    void Remember(IVBuffer* real, IVBuffer* wrapper)
    {
        platform::MutexLock guard(m_buffersLock);
        m_buffers.emplace_back(real, wrapper);
    }

    CComPtr<IRasterBlocks> m_inner;
    CComPtr<IRasterBlockInfo> m_innerInfo;
    // Guards the buffers and their wrappers; held only to look one up or add one.
    platform::Mutex m_buffersLock;
    // Each pair holds a reference to the real buffer, so its address cannot pass to another buffer
    // while it is listed. Entries stay until this wrapper is destroyed.
    std::vector<std::pair<CComPtr<IVBuffer>, CComPtr<IVBuffer>>> m_buffers
        J82_GUARDED_BY(m_buffersLock);  // real, its wrapper
};

}  // namespace

// Wraps real for the class named by clsid and answers interface iid on the wrapper. The wrapper
// takes its own reference, so the caller still owns the one it holds on real. On failure *wrapper
// is null.
HRESULT WrapComponent(REFCLSID clsid, IUnknown* real, const std::shared_ptr<CallLog>& log, REFIID iid, void** wrapper)
{
    if (wrapper == nullptr) return E_POINTER;
    *wrapper = nullptr;
    IUnknown* made = nullptr;
    if (IsEqualCLSID(clsid, CLSID_VBuffer)) {
        CComPtr<IVBuffer> inner;
        // Returns before NewName, so a component without the interface uses up no number.
        if (FAILED(real->QueryInterface(IID_IVBuffer, reinterpret_cast<void**>(&inner)))) return E_NOINTERFACE;
        // The cast picks one path to IUnknown, because the wrapper inherits it more than once.
        made = static_cast<IVBuffer*>(new CRecordingVBuffer(inner, log, log->NewName("VBuffer")));
    } else if (IsEqualCLSID(clsid, CLSID_RasterBlocks)) {
        CComPtr<IRasterBlocks> inner;
        if (FAILED(real->QueryInterface(IID_IRasterBlocks, reinterpret_cast<void**>(&inner)))) return E_NOINTERFACE;
        made = static_cast<IRasterBlocks*>(new CRecordingRasterBlocks(inner, log, log->NewName("RasterBlocks")));
    } else if (IsEqualCLSID(clsid, CLSID_RasterBlockDescriptor)) {
        CComPtr<IRasterBlockDescriptor> inner;
        if (FAILED(real->QueryInterface(IID_IRasterBlockDescriptor, reinterpret_cast<void**>(&inner))))
            return E_NOINTERFACE;
        const std::string name = log->NewName("RasterBlockDescriptor");
        // A null owner makes the descriptor an object of its own, which answers IUnknown and the
        // wrapper query itself.
        made = static_cast<IRasterBlockDescriptor*>(
            new CRecordingDescriptor(inner, nullptr, log, "RasterBlockDescriptor", name));
    } else {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    std::string name;
    {
        IRecordingWrapper* asWrapper = nullptr;
        // The three branches share only an IUnknown pointer, so the name is asked for through the
        // wrapper interface; each class made above answers it.
        made->QueryInterface(IID_IRecordingWrapper, reinterpret_cast<void**>(&asWrapper));
        name = asWrapper->Name();
        asWrapper->Release();
    }
    // Logged before iid is tried, so the line appears even when the caller asked for an interface
    // the wrapper refuses.
    log->Add("create " + name);
    const HRESULT hr = made->QueryInterface(iid, wrapper);
    // Gives up the creation reference. After a successful query the caller's reference is left;
    // after a failed one this destroys the wrapper.
    made->Release();
    return hr;
}

}  // namespace recording_rasterbuffers
