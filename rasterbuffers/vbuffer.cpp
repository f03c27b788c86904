/*
 * Keeps one mapping handle with its name and size, plus a table of the views handed out. The
 * public entry points take m_lock and the Locked helpers expect it held. Opening or creating
 * obtains the new mapping completely before the old one is closed, so a failure leaves the object
 * as it was. Map needs an open mapping, but Unmap needs only the table entry, so views outlive
 * both Close and a later reopen.
 */
#include "rasterbuffers/vbuffer.h"

#include <atomic>
#include <limits>
#include <random>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "rasterbuffers/creator_access.h"

namespace rasterbuffers {

namespace {

constexpr LONGLONG kPageSize = 4096;
constexpr LONGLONG kViewAlignment = 65536;

HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a failure that set no error code must become E_FAIL or
    // callers would take it for success.
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A name no other buffer of the machine has.
std::u16string UniqueName()
{
    // Atomic because each buffer has its own lock and two of them can make names at once. The
    // process id separates running processes, the salt guards against a reused id, and the counter
    // separates buffers within one process.
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    const std::string text = "Global\\J82RasterBuffer_" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(salt) + "_" + std::to_string(counter.fetch_add(1) + 1);
    return std::u16string(text.begin(), text.end());
}

HRESULT NewString(const std::u16string& text, BSTR* out)
{
    // The caller owns the new string and frees it. An empty text yields an empty string, not null.
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The bytes of the mapping, in whole pages: the region of a view of it all.
LONGLONG MappingSize(HANDLE mapping)
{
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return 0;
    MEMORY_BASIC_INFORMATION info{};
    const LONGLONG size = VirtualQuery(view, &info, sizeof info) == sizeof info ? static_cast<LONGLONG>(info.RegionSize)
                                                                                : 0;
    UnmapViewOfFile(view);
    return size;
}

}  // namespace

void CVBuffer::FinalRelease()
{
    platform::MutexLock guard(m_lock);
    // Close leaves views mapped, so any the client never unmapped are released here, by their base
    // and not by the pointer handed out.
    for (const auto& [pointer, base] : m_views) UnmapViewOfFile(base);
    m_views.clear();
    CloseLocked();
}

HRESULT CVBuffer::GetName(BSTR* name)
{
    platform::MutexLock guard(m_lock);
    return NewString(m_name, name);
}

HRESULT CVBuffer::GetBufferName(BSTR* name) { return GetName(name); }

HRESULT CVBuffer::Open(BSTR name)
{
    platform::MutexLock guard(m_lock);
    return OpenLocked(name);
}

HRESULT CVBuffer::Create(LONGLONG sizeInBytes, BSTR name)
{
    platform::MutexLock guard(m_lock);
    return CreateLocked(sizeInBytes, name);
}

HRESULT CVBuffer::OpenOrCreate(LONGLONG sizeInBytes, BSTR name)
{
    platform::MutexLock guard(m_lock);
    // A null or empty name fails here with E_INVALIDARG, so no name is generated on this path. The
    // size is not compared with an existing buffer's.
    const HRESULT hr = OpenLocked(name);
    if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
    // m_lock does not stop other processes: if one creates the name after the failed open,
    // CreateLocked shares that buffer when it is large enough.
    return CreateLocked(sizeInBytes, name);
}

HRESULT CVBuffer::OpenLocked(BSTR name)
{
    if (name == nullptr || name[0] == 0) return E_INVALIDARG;
    SetLastError(0);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mapping == nullptr) return LastErrorResult();
    const LONGLONG size = MappingSize(mapping);
    if (size == 0) {
        const HRESULT hr = LastErrorResult();
        CloseHandle(mapping);
        return hr;
    }
    // Closed only now that the new handle is held. Reopening the buffer's own name therefore works
    // even when this object has the last handle to it.
    CloseLocked();
    m_mapping = mapping;
    m_name = name;
    m_size = size;
    return S_OK;
}

HRESULT CVBuffer::CreateLocked(LONGLONG sizeInBytes, BSTR name)
{
    // The upper limit keeps the rounding below from overflowing.
    if (sizeInBytes <= 0 || sizeInBytes > std::numeric_limits<LONGLONG>::max() - kPageSize) return E_INVALIDARG;
    // Rounds up to whole pages: 5000 gives 9095 / 4096 = 2 pages, 8192 bytes, while 4096 stays
    // 4096.
    const LONGLONG size = (sizeInBytes + kPageSize - 1) / kPageSize * kPageSize;
    const std::u16string chosen = name != nullptr && name[0] != 0 ? std::u16string(name) : UniqueName();
    // Only the creator's account and the service's may open it by name.
    CreatorAccess access;
    if (access.Attributes() == nullptr) return HRESULT_FROM_WIN32(access.Error());
    // Cleared so that a stale ERROR_ALREADY_EXISTS cannot be mistaken for this call's result,
    // which is tested after success too.
    SetLastError(0);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, access.Attributes(), PAGE_READWRITE,
                                        static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32),
                                        static_cast<DWORD>(size), chosen.c_str());
    if (mapping == nullptr) return LastErrorResult();
    LONGLONG held = size;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The name is taken: as with the mapping itself, the buffer is
        // shared, as long as it holds the bytes asked for.
        held = MappingSize(mapping);
        if (held < size) {
            CloseHandle(mapping);
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        }
    }
    CloseLocked();
    m_mapping = mapping;
    m_name = chosen;
    m_size = held;
    return S_OK;
}

HRESULT CVBuffer::Close()
{
    platform::MutexLock guard(m_lock);
    CloseLocked();
    return S_OK;
}

void CVBuffer::CloseLocked()
{
    if (m_mapping != nullptr) CloseHandle(m_mapping);
    m_mapping = nullptr;
    m_name.clear();
    m_size = 0;
}

HRESULT CVBuffer::Map(LONGLONG offset, LONGLONG length, BYTE** pointer)
{
    if (pointer == nullptr) return E_POINTER;
    *pointer = nullptr;
    platform::MutexLock guard(m_lock);
    if (m_mapping == nullptr) return E_UNEXPECTED;
    // Comparing length with m_size - offset avoids the overflow that offset + length could have.
    // An offset equal to the size is refused, so at least one byte remains to map.
    if (offset < 0 || length < 0 || offset >= m_size || length > m_size - offset) return E_INVALIDARG;
    // Zero means the rest of the buffer from offset, which is all of it only when offset is 0.
    if (length == 0) length = m_size - offset;
    // Windows maps views only from 64 KiB boundaries. Offset 70000 gives start 65536 and lead
    // 4464; a length of 100 then maps 4564 bytes and hands out base + 4464.
    const LONGLONG start = offset / kViewAlignment * kViewAlignment;
    const LONGLONG lead = offset - start;
    SetLastError(0);
    void* base = MapViewOfFile(m_mapping, FILE_MAP_WRITE, static_cast<DWORD>(static_cast<std::uint64_t>(start) >> 32),
                               static_cast<DWORD>(start), static_cast<SIZE_T>(lead + length));
    if (base == nullptr) return LastErrorResult();
    BYTE* handedOut = static_cast<BYTE*>(base) + lead;
    // UnmapViewOfFile needs the base, which the caller never sees, so Unmap looks it up here.
    m_views[handedOut] = base;
    *pointer = handedOut;
    return S_OK;
}

HRESULT CVBuffer::Unmap(BYTE* pointer)
{
    platform::MutexLock guard(m_lock);
    auto it = m_views.find(pointer);
    if (it == m_views.end()) return E_INVALIDARG;
    UnmapViewOfFile(it->second);
    m_views.erase(it);
    return S_OK;
}

HRESULT CVBuffer::GetSize(LONGLONG* sizeInBytes)
{
    // With no buffer open the size is still written, as 0, alongside E_UNEXPECTED.
    if (sizeInBytes == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *sizeInBytes = m_size;
    return m_mapping != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT CVBuffer::IsOpen()
{
    platform::MutexLock guard(m_lock);
    return m_mapping != nullptr ? S_OK : S_FALSE;
}

HRESULT CVBuffer::IsCurrentUnderName()
{
    platform::MutexLock guard(m_lock);
    if (m_mapping == nullptr || m_name.empty()) return S_FALSE;
    HANDLE named = OpenFileMappingW(FILE_MAP_READ, FALSE, m_name.c_str());
    if (named == nullptr) return S_FALSE;
    // Compares the kernel objects behind the handles, since two handles to the same mapping have
    // different values.
    const BOOL same = CompareObjectHandles(named, m_mapping);
    CloseHandle(named);
    return same ? S_OK : S_FALSE;
}

HRESULT CVBuffer::GetMappedViewCount(LONG* count)
{
    if (count == nullptr) return E_POINTER;
    platform::MutexLock guard(m_lock);
    *count = static_cast<LONG>(m_views.size());
    return S_OK;
}

}  // namespace rasterbuffers
