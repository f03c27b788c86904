/*
 * Builds, replaces and frees BSTRs on the C heap. Each string is made by AllocateBytes, which
 * returns an address just past the length prefix, not the start of the malloc block. SysFreeString
 * and SysStringByteLen step back over that prefix, so they may be given only null or a pointer
 * that came from these allocators.
 */
#include "platform/base/bstr.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/wide_string.h"

namespace {

constexpr size_t kPrefix = sizeof(std::uint32_t);

BSTR AllocateBytes(const void* source, UINT byteLength)
{
    // The length, the characters, and two zero bytes (three when the byte
    // length is odd, so the terminating character stays whole).
    const size_t total = kPrefix + byteLength + 3;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (block == nullptr) return nullptr;
    const std::uint32_t len = byteLength;
    // Low byte first, the order SysStringByteLen reads back: 300 bytes are stored as 2C 01 00 00.
    block[0] = static_cast<unsigned char>(len & 0xFF);
    block[1] = static_cast<unsigned char>((len >> 8) & 0xFF);
    block[2] = static_cast<unsigned char>((len >> 16) & 0xFF);
    block[3] = static_cast<unsigned char>((len >> 24) & 0xFF);
    if (source != nullptr) std::memcpy(block + kPrefix, source, byteLength);
    else std::memset(block + kPrefix, 0, byteLength);
    std::memset(block + kPrefix + byteLength, 0, 3);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(platform::WideLength(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Checked before the multiplication below, which could otherwise wrap in UINT and yield a
    // block far too small for length.
    if (length > 0x7FFFFFF0u / sizeof(OLECHAR)) return nullptr;
    return AllocateBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length)
{
    if (length > 0x7FFFFFF0u) return nullptr;
    return AllocateBytes(bytes, length);
}

int SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (target == nullptr) return FALSE;
    BSTR fresh = SysAllocString(text);
    // Null text is a valid request that leaves *target null; only a failed allocation keeps the
    // old string.
    if (fresh == nullptr && text != nullptr) return FALSE;
    // Freed only after the copy exists, so text may point into the old string.
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (target == nullptr) return FALSE;
    BSTR fresh = SysAllocStringLen(text, length);
    if (fresh == nullptr) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (text == nullptr) return;
    std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text)
{
    if (text == nullptr) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text) - kPrefix;
    return static_cast<UINT>(p[0]) | (static_cast<UINT>(p[1]) << 8) | (static_cast<UINT>(p[2]) << 16) |
           (static_cast<UINT>(p[3]) << 24);
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
