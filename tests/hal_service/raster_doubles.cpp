/*
 * Serves COM test doubles for named buffers, block sets and descriptors from class objects
 * registered in this process. Buffer contents live in shared Buffer records, which a registry
 * holds by name, so a test can look up the record that a COM client wrote to. A RegisteredDoubles
 * object has to exist before a client creates these classes, because it sets the options and
 * registers the factories. A block set is then given blocks by Initialize or AttachBuffer, and
 * FirstBlock or NextBlock picks the block that the mapping, fill level, boundary and description
 * calls act on. One mutex guards the registry and the options, but not the contents of a Buffer.
 */
#include "tests/hal_service/raster_doubles.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/com/activation.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/dispatch_impl.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace hal_doubles {
namespace {

// State shared by the doubles of the process. Code takes lock before touching the other fields; a
// Buffer found through the map is then used without it.
struct Doubles {
    std::mutex lock;
    std::map<std::u16string, std::shared_ptr<Buffer>> buffers;
    Initialization lastInitialization;
    // This option and headerSize are copied by a block set when it is constructed, so a later
    // change does not reach sets that already exist.
    bool withBlockInfo = true;
    LONG headerSize = 0;
    // Counts the Initialize calls and supplies the letter of the next buffer name.
    // RegisteredDoubles does not reset it, so the letters carry on from one registration to the
    // next.
    int made = 0;
};

// The static is built on the first call, so there is no dependence on the initialization order of
// other globals.
Doubles& State()
{
    static Doubles doubles;
    return doubles;
}

// Atomic because objects can be made and released on different threads, and the counting does not
// take the registry lock.
std::atomic<LONG> g_live{0};
std::atomic<LONG> g_made{0};

// Held as a member by the double classes, so that construction and destruction of the object move
// the counts without further calls. The class factories have no such member and are not counted.
struct LiveCount {
    LiveCount()
    {
        ++g_live;
        ++g_made;
    }
    ~LiveCount() { --g_live; }
};

// Getter and setter of one value.
#define J82_DESCRIPTION_VALUE(Name, field)                    \
    HRESULT STDMETHODCALLTYPE Get##Name(LONG* value) override \
    {                                                         \
        if (value == nullptr) return E_POINTER;               \
        *value = Values().field;                              \
        return S_OK;                                          \
    }                                                         \
    HRESULT STDMETHODCALLTYPE Set##Name(LONG value) override  \
    {                                                         \
        Values().field = value;                               \
        return S_OK;                                          \
    }

// The descriptor interface over the Description that Values() gives.
template <class Base>
class DescriptionMethods : public IDispatchImpl<IRasterBlockDescriptor> {
public:
    // Each line yields a getter and a setter that ask Values() for the storage at the time of the
    // call. In a block set the same setter therefore writes to another block once the cursor has
    // moved.
    J82_DESCRIPTION_VALUE(Compression, compression)
    J82_DESCRIPTION_VALUE(Pixels, pixels)
    J82_DESCRIPTION_VALUE(Interleave, interleave)
    J82_DESCRIPTION_VALUE(Alignment, alignment)
    J82_DESCRIPTION_VALUE(LineOrder, lineOrder)
    J82_DESCRIPTION_VALUE(PixelOrder, pixelOrder)
    J82_DESCRIPTION_VALUE(PixelGender, pixelGender)
    J82_DESCRIPTION_VALUE(BitOrder, bitOrder)
    J82_DESCRIPTION_VALUE(BytesPerLine, bytesPerLine)
    J82_DESCRIPTION_VALUE(Page, page)
    J82_DESCRIPTION_VALUE(Image, image)
    J82_DESCRIPTION_VALUE(Side, side)
    J82_DESCRIPTION_VALUE(LineOffset, lineOffset)
    J82_DESCRIPTION_VALUE(NumberOfLines, numberOfLines)
    J82_DESCRIPTION_VALUE(Left, left)
    J82_DESCRIPTION_VALUE(Top, top)
    J82_DESCRIPTION_VALUE(Width, width)
    J82_DESCRIPTION_VALUE(Length, length)
    J82_DESCRIPTION_VALUE(XResolution, xResolution)
    J82_DESCRIPTION_VALUE(YResolution, yResolution)
    J82_DESCRIPTION_VALUE(ErrorCode, errorCode)
    J82_DESCRIPTION_VALUE(Boundary, boundary)
    J82_DESCRIPTION_VALUE(BitsPerPixel, bitsPerPixel)
    J82_DESCRIPTION_VALUE(LinesPerSide, linesPerSide)
    J82_DESCRIPTION_VALUE(SideOrder, sideOrder)
    HRESULT STDMETHODCALLTYPE CopyTo(IRasterBlockDescriptor* target) override
    {
        // Copying in both directions goes through the public interface, so the other side may be
        // any implementation of IRasterBlockDescriptor.
        return target == nullptr ? E_POINTER : CopyValues(this, target);
    }
    HRESULT STDMETHODCALLTYPE CopyFrom(IRasterBlockDescriptor* source) override
    {
        return source == nullptr ? E_POINTER : CopyValues(source, this);
    }
    HRESULT STDMETHODCALLTYPE GetDescriptionXml(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescriptionXml(BSTR) override { return E_NOTIMPL; }

protected:
    // Supplies the storage behind all the getters and setters. It is asked again on each call, so
    // an implementation may return a different Description from one call to the next.
    virtual Description& Values() = 0;

private:
    // Reads each value from one descriptor and sets it on the other through pointers to the
    // virtual methods. Overrides are honoured that way: copying into a block set ends in its
    // current block and passes through its own SetBoundary.
    static HRESULT CopyValues(IRasterBlockDescriptor* from, IRasterBlockDescriptor* to)
    {
        using Get = HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*)(LONG*);
        using Set = HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*)(LONG);
        using D = IRasterBlockDescriptor;
        // A value added to the interface needs a row here as well as a line in the macro list.
        // Without the row, a copy would leave the target's old value in place.
        static const std::pair<Get, Set> values[] = {
            {&D::GetCompression, &D::SetCompression},
            {&D::GetPixels, &D::SetPixels},
            {&D::GetInterleave, &D::SetInterleave},
            {&D::GetAlignment, &D::SetAlignment},
            {&D::GetLineOrder, &D::SetLineOrder},
            {&D::GetPixelOrder, &D::SetPixelOrder},
            {&D::GetPixelGender, &D::SetPixelGender},
            {&D::GetBitOrder, &D::SetBitOrder},
            {&D::GetBytesPerLine, &D::SetBytesPerLine},
            {&D::GetPage, &D::SetPage},
            {&D::GetImage, &D::SetImage},
            {&D::GetSide, &D::SetSide},
            {&D::GetLineOffset, &D::SetLineOffset},
            {&D::GetNumberOfLines, &D::SetNumberOfLines},
            {&D::GetLeft, &D::SetLeft},
            {&D::GetTop, &D::SetTop},
            {&D::GetWidth, &D::SetWidth},
            {&D::GetLength, &D::SetLength},
            {&D::GetXResolution, &D::SetXResolution},
            {&D::GetYResolution, &D::SetYResolution},
            {&D::GetErrorCode, &D::SetErrorCode},
            {&D::GetBoundary, &D::SetBoundary},
            {&D::GetBitsPerPixel, &D::SetBitsPerPixel},
            {&D::GetLinesPerSide, &D::SetLinesPerSide},
            {&D::GetSideOrder, &D::SetSideOrder},
        };
        for (const auto& [get, set] : values) {
            // Starts at 0 for each pair, so a getter that writes nothing cannot pass on the number
            // of the pair before it.
            LONG value = 0;
            (from->*get)(&value);
            (to->*set)(value);
        }
        return S_OK;
    }
};

// A free-standing descriptor with its own storage, which starts with all values at 0 and is tied
// to no buffer or block.
class ChunkDescriptor : public CComObjectRootEx<CComMultiThreadModel>, public DescriptionMethods<ChunkDescriptor> {
public:
    BEGIN_COM_MAP(ChunkDescriptor)
        COM_INTERFACE_ENTRY(IRasterBlockDescriptor)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

protected:
    Description& Values() override { return m_values; }

private:
    Description m_values;
    LiveCount m_live;
};

// A handle on a shared Buffer. An empty m_buffer means closed; several handles and block sets may
// hold the same Buffer and then see the same bytes.
class VBufferDouble : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVBufferName> {
public:
    BEGIN_COM_MAP(VBufferDouble)
        COM_INTERFACE_ENTRY(IVBuffer)
        COM_INTERFACE_ENTRY(IVBufferName)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    void Take(std::shared_ptr<Buffer> buffer) { m_buffer = std::move(buffer); }

    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override { return GetBufferName(name); }
    HRESULT STDMETHODCALLTYPE Open(BSTR name) override
    {
        // A null BSTR counts as an empty string by COM convention, and a std::u16string must not
        // be built from a null pointer.
        std::shared_ptr<Buffer> found = FindBuffer(name != nullptr ? name : u"");
        // A failed open returns before the assignment, so the handle keeps the buffer it had.
        if (!found) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        m_buffer = found;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Create(LONGLONG size, BSTR name) override
    {
        m_buffer = CreateBuffer(name != nullptr ? name : u"", static_cast<size_t>(size));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override
    {
        // Drops just this handle's reference. The registry still holds the buffer, so it can be
        // opened again by name.
        m_buffer.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Map(LONGLONG offset, LONGLONG length, BYTE** pointer) override
    {
        if (pointer == nullptr) return E_POINTER;
        *pointer = nullptr;
        if (!m_buffer) return E_UNEXPECTED;
        const LONGLONG size = static_cast<LONGLONG>(m_buffer->bytes.size());
        // A length of 0 asks for everything from offset to the end. With 100 bytes, offset 40
        // gives a length of 60; offset 120 gives -20, which the range check below turns down.
        if (length == 0) length = size - offset;
        if (offset < 0 || length < 0 || offset + length > size) return E_INVALIDARG;
        *pointer = m_buffer->bytes.data() + offset;
        ++m_buffer->outstandingViews;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unmap(BYTE*) override
    {
        // The pointer is not looked at; just the count moves. It is back at 0 when the Buffer has
        // had as many Unmap calls as successful Map calls.
        if (m_buffer) --m_buffer->outstandingViews;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSize(LONGLONG* size) override
    {
        if (size == nullptr) return E_POINTER;
        *size = m_buffer ? static_cast<LONGLONG>(m_buffer->bytes.size()) : 0;
        return S_OK;
    }
    // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED would hold
    // for a closed buffer as well.
    HRESULT STDMETHODCALLTYPE IsOpen() override { return m_buffer ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetMappedViewCount(LONG* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = m_buffer ? m_buffer->outstandingViews : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenOrCreate(LONGLONG size, BSTR name) override
    {
        // An existing buffer wins and keeps its own size; the size argument matters just when the
        // name is unknown.
        return SUCCEEDED(Open(name)) ? S_OK : Create(size, name);
    }
    // Allocates a new string that the caller must free with SysFreeString. A closed handle gives
    // an empty string, not an error.
    HRESULT STDMETHODCALLTYPE GetBufferName(BSTR* name) override
    {
        if (name == nullptr) return E_POINTER;
        *name = SysAllocString(m_buffer ? m_buffer->name.c_str() : u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsCurrentUnderName() override
    {
        // Compares the objects, not merely the names. The answer becomes S_FALSE once the registry
        // has been cleared or another buffer has been created under the same name, although this
        // handle can still use its bytes.
        return m_buffer && FindBuffer(m_buffer->name) == m_buffer ? S_OK : S_FALSE;
    }

private:
    std::shared_ptr<Buffer> m_buffer;
    LiveCount m_live;
};

// A cursor over the blocks of a shared Buffer. m_current is -1 before the first block and
// otherwise an index into the blocks, and it is set back to -1 whenever another buffer is taken.
class BlockSetDouble : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IRasterBlocks>,
                       public DescriptionMethods<BlockSetDouble>,
                       public IDispatchImpl<IRasterBlockInfo> {
public:
    // IDispatch is inherited along three paths, so its entry has to name one of them; the
    // IRasterBlocks path is the one handed out.
    BEGIN_COM_MAP(BlockSetDouble)
        COM_INTERFACE_ENTRY(IRasterBlocks)
        COM_INTERFACE_ENTRY2(IDispatch, IRasterBlocks)
        COM_INTERFACE_ENTRY(IRasterBlockDescriptor)
        COM_INTERFACE_ENTRY(IRasterBlockInfo)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        // Takes the options once, under the lock, so that the later calls on this object can use
        // its own copies without locking.
        Doubles& d = State();
        std::lock_guard<std::mutex> guard(d.lock);
        m_withInfo = d.withBlockInfo;
        m_headerSize = d.headerSize;
        return S_OK;
    }

    // The block set answers IRasterBlockInfo only when told so.
    HRESULT MapQueryInterfaceChecked(REFIID iid, void** result)
    {
        // A refused query must also clear the caller's pointer, as COM requires of a failing
        // QueryInterface.
        if (!m_withInfo && IsEqualIID(iid, IID_IRasterBlockInfo)) {
            if (result != nullptr) *result = nullptr;
            return E_NOINTERFACE;
        }
        return MapQueryInterface(iid, result);
    }

    HRESULT STDMETHODCALLTYPE Initialize(LONG blockSize, LONG blockCount) override
    {
        std::u16string name;
        {
            // The inner scope releases the lock before CreateBlockBuffer is called. That function
            // locks the same mutex through CreateBuffer, and a std::mutex must not be locked twice
            // by one thread.
            Doubles& d = State();
            std::lock_guard<std::mutex> guard(d.lock);
            d.lastInitialization = {blockSize, blockCount};
            // The letter is 'A' plus the counter modulo 26: counts 0, 1 and 25 give A, B and Z,
            // and 26 gives A again. The buffer made then takes the place of the earlier one in the
            // registry.
            name = u"RasterBlocks" + std::u16string(1, static_cast<char16_t>(u'A' + d.made++ % 26));
        }
        m_buffer = CreateBlockBuffer(name, blockSize, blockCount);
        m_current = -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBlockCount(LONG* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = m_buffer ? static_cast<LONG>(m_buffer->blocks.size()) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FirstBlock() override
    {
        // Steps back in front of the first block and lets NextBlock do the checks, so a set with
        // no blocks answers S_FALSE and one with no buffer E_UNEXPECTED.
        m_current = -1;
        return NextBlock();
    }
    HRESULT STDMETHODCALLTYPE NextBlock() override
    {
        if (!m_buffer) return E_UNEXPECTED;
        // At the end the cursor stays on the last block. With 3 blocks and m_current at 2, 2 + 1
        // >= 3 gives S_FALSE, and so does every further call until the cursor is reset.
        if (m_current + 1 >= static_cast<LONG>(m_buffer->blocks.size())) return S_FALSE;
        ++m_current;
        // Leaves a mark in the shared Buffer, from which a test can tell which blocks the client
        // has reached.
        m_buffer->blocks[static_cast<size_t>(m_current)].walked = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentBlock(LONG* index) override
    {
        if (index == nullptr) return E_POINTER;
        *index = m_current;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MapBlockPart(LONG offset, LONG size, BYTE** pointer) override
    {
        if (pointer == nullptr) return E_POINTER;
        *pointer = nullptr;
        // Needs a current block, so FirstBlock or NextBlock must have succeeded since the buffer
        // was taken.
        if (!m_buffer || m_current < 0) return E_UNEXPECTED;
        // The part must lie within one block, even where the buffer goes on behind it. With blocks
        // of 100 bytes, offset 10 in block 2 is byte 2 * 100 + 10 = 210 of the buffer.
        if (offset < 0 || size < 0 || offset + size > m_buffer->blockSize) return E_INVALIDARG;
        *pointer = m_buffer->bytes.data() + static_cast<size_t>(m_current) * m_buffer->blockSize + offset;
        ++m_buffer->outstandingParts;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBlockPart(BYTE*) override
    {
        if (m_buffer) --m_buffer->outstandingParts;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(IVBuffer** buffer) override
    {
        if (buffer == nullptr) return E_POINTER;
        *buffer = nullptr;
        if (!m_buffer) return E_UNEXPECTED;
        CComObject<VBufferDouble>* made = nullptr;
        HRESULT hr = CComObject<VBufferDouble>::CreateInstance(&made);
        if (FAILED(hr)) return hr;
        // Hands over this very Buffer and not its name, so the new handle shares the bytes even if
        // the registry no longer has them.
        made->Take(m_buffer);
        // CreateInstance returns the object with no reference counted; this query takes the first
        // one, which belongs to the caller.
        return made->QueryInterface(IID_IVBuffer, reinterpret_cast<void**>(buffer));
    }
    HRESULT STDMETHODCALLTYPE AttachBuffer(IVBuffer* buffer) override
    {
        if (buffer == nullptr) return E_POINTER;
        BSTR name = nullptr;
        // The argument may be any implementation of IVBuffer, so the name is all that is taken
        // from it, and the Buffer is then looked up in the registry.
        buffer->GetName(&name);
        m_buffer = FindBuffer(name != nullptr ? name : u"");
        SysFreeString(name);
        m_current = -1;
        // An unknown name fails, and so does a plain buffer from CreateBuffer, whose blockSize is
        // 0. In both cases the set has already let go of its former buffer.
        return m_buffer && m_buffer->blockSize > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetBlockSize(LONG* size) override
    {
        if (size == nullptr) return E_POINTER;
        *size = m_buffer ? m_buffer->blockSize : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFillLevel(LONG* fill) override
    {
        if (fill == nullptr) return E_POINTER;
        *fill = Current().fillLevel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFillLevel(LONG fill) override
    {
        // Before the first block this writes to m_nowhere and still returns S_OK, so no block of
        // the buffer is changed.
        Current().fillLevel = fill;
        return S_OK;
    }
    // The set's and the block descriptor's boundary are one method here:
    // both are the current block's.
    HRESULT STDMETHODCALLTYPE GetBoundary(LONG* boundary) override
    {
        if (boundary == nullptr) return E_POINTER;
        *boundary = Current().boundary;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBoundary(LONG boundary) override
    {
        // The block keeps the boundary twice, on its own and within its description. Both are
        // written so that a test reading either one sees the same number.
        Current().boundary = boundary;
        Current().description.boundary = boundary;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrontDataSize(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrontData(BYTE*, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFrontData(BYTE*, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBackDataSize(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBackData(BYTE*, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBackData(BYTE*, LONG) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE SetReserveSize(LONG reserve) override
    {
        // Just records the requests in the order they came; the block layout does not change.
        if (m_buffer) m_buffer->reserveSizes.push_back(reserve);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHeaderSize(LONG* size) override
    {
        if (size == nullptr) return E_POINTER;
        *size = m_headerSize;
        return S_OK;
    }

protected:
    Description& Values() override { return Current().description; }

private:
    // The one place that turns the cursor into a block. With no buffer or no current block it
    // returns m_nowhere, so callers always get a usable reference and need no check of their own.
    Block& Current()
    {
        if (!m_buffer || m_current < 0) return m_nowhere;
        return m_buffer->blocks[static_cast<size_t>(m_current)];
    }

    std::shared_ptr<Buffer> m_buffer;
    LONG m_current = -1;
    bool m_withInfo = true;
    LONG m_headerSize = 0;
    Block m_nowhere;
    LiveCount m_live;
};

// The block set's object, whose QueryInterface hides IRasterBlockInfo when
// told so.
class BlockSetObject final : public CComObjectCounted<BlockSetDouble, BlockSetObject> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return MapQueryInterfaceChecked(iid, object);
    }
};

// Creates BlockSetObject and not the plain CComObject wrapper, so that the sets a client gets have
// the QueryInterface that can hide IRasterBlockInfo.
class BlockSetFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(BlockSetFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return CreateComObject<BlockSetObject>(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

std::shared_ptr<Buffer> CreateBuffer(const std::u16string& name, size_t size)
{
    auto buffer = std::make_shared<Buffer>();
    buffer->name = name;
    buffer->bytes.assign(size, 0);
    Doubles& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    // Replaces an entry of the same name. Handles that hold the earlier Buffer keep it alive and
    // go on using it, while later lookups find the new one.
    d.buffers[name] = buffer;
    return buffer;
}

std::shared_ptr<Buffer> CreateBlockBuffer(const std::u16string& name, LONG blockSize, LONG blockCount)
{
    // The cast makes the product a size_t. 70000 * 40000 = 2800000000 would not fit in a LONG.
    std::shared_ptr<Buffer> buffer = CreateBuffer(name, static_cast<size_t>(blockSize) * blockCount);
    buffer->blockSize = blockSize;
    buffer->blocks.resize(static_cast<size_t>(blockCount));
    return buffer;
}

// Returns null for an unknown name. The result shares ownership, so it stays usable after the
// registry is cleared.
std::shared_ptr<Buffer> FindBuffer(const std::u16string& name)
{
    Doubles& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    auto found = d.buffers.find(name);
    return found == d.buffers.end() ? nullptr : found->second;
}

Initialization LastInitialization()
{
    Doubles& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.lastInitialization;
}

// Goes down as objects are released, whereas ObjectsMade just grows. A test that wants the number
// made in one step has to compare two readings.
LONG LiveObjects() { return g_live.load(); }
LONG ObjectsMade() { return g_made.load(); }

RegisteredDoubles::RegisteredDoubles(bool withBlockInfo, LONG headerSize)
{
    {
        // The options are in place before any factory is registered, so the first block set a
        // client creates already sees them.
        Doubles& d = State();
        std::lock_guard<std::mutex> guard(d.lock);
        d.buffers.clear();
        d.lastInitialization = {};
        d.withBlockInfo = withBlockInfo;
        d.headerSize = headerSize;
    }
    // Takes over the caller's reference to the factory. COM holds its own after a successful
    // registration, so the Release leaves COM as the owner; after a failed one it gives up the
    // factory, and no cookie is kept.
    auto registerClass = [this](REFCLSID clsid, IUnknown* factory) {
        DWORD cookie = 0;
        if (CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK)
            m_cookies.push_back(cookie);
        factory->Release();
    };
    IUnknown* factory = nullptr;
    CComClassFactory<VBufferDouble>::CreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory));
    registerClass(CLSID_VBuffer, factory);
    CreateComObject<CComObjectNoLock<BlockSetFactory>>(IID_IUnknown, reinterpret_cast<void**>(&factory));
    registerClass(CLSID_RasterBlocks, factory);
    CComClassFactory<ChunkDescriptor>::CreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory));
    registerClass(CLSID_RasterBlockDescriptor, factory);
}

RegisteredDoubles::~RegisteredDoubles()
{
    // Revoked before the buffers are forgotten, so that COM stops handing out these factories
    // first. Objects that a client still holds keep their Buffers through their own shared
    // pointers.
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
    Doubles& d = State();
    std::lock_guard<std::mutex> guard(d.lock);
    d.buffers.clear();
}

}  // namespace hal_doubles
