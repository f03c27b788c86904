/*
 * Calls the driver library through its two exports and turns the raw results into plain values.
 * Request, Open and Close go through RequestWithBuffers, while Read calls the second export
 * itself; both paths take over the strings the driver allocated and describe a failure from its
 * error document. Load must succeed before any other call, since the function pointers are null
 * until then.
 */
#include "tools/j82-scan/driver_library.h"

#include <cstring>

#include "driver/api/lld_control_codes.h"
#include "driver/common/lld_result_texts.h"
#include "driver/device/scanner_error_text.h"
#include "platform/base/bstr.h"
#include "platform/base/system_messages.h"
#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

namespace {

// Copies the driver's string and frees it, leaving null behind so that it cannot be freed twice.
// SysFreeString accepts null, so a string the driver did not set simply becomes an empty one.
std::u16string TakeString(BSTR& text)
{
    std::u16string value = text != nullptr ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    text = nullptr;
    return value;
}

}  // namespace

// "<code>: <text>" of a driver result code, by the driver's code tables.
std::string DescribeResultCode(DWORD code)
{
    // RequestWithBuffers clears the last error before its call, so 0 means that the driver set
    // none.
    if (code == 0) return "the driver gave no reason";
    const char16_t* own = GetLLDErrorText(code);
    const std::u16string text = own != nullptr ? std::u16string(own) : GetErrorText(code);
    // A code of the system's (an open that failed below the driver) has the
    // system's text.
    if (text.empty()) return platform::DescribeSystemCode(code);
    return std::to_string(code) + ": " + platform::Utf16ToUtf8(text);
}

// A Result document with an ErrorCode gives its code and description; other text is handed back
// unchanged, so the driver's words are not lost.
std::string DescribeErrorDocument(const std::u16string& document)
{
    MSXML6StoreSTL store;
    std::u16string code;
    std::u16string description;
    if (!document.empty() && store.ParseXML(document.c_str()) && store.SeekRootNode() &&
        store.GetString(u"/Result/ErrorCode", code)) {
        store.GetString(u"/Result/Description", description);
        return platform::Utf16ToUtf8(code) + ": " + platform::Utf16ToUtf8(description);
    }
    return document.empty() ? std::string("no error document") : platform::Utf16ToUtf8(document);
}

// The library stays loaded: the driver keeps its process-wide state (the
// session, its locks, the cached scanner identity) to the end of the
// process, and unloading it would only lose that state, not free it.
DriverLibrary::~DriverLibrary() = default;

bool DriverLibrary::Load(std::string& error)
{
    m_module = LoadLibraryW(u"J82LD.dll");
    if (m_module == nullptr) {
        error = "cannot load the driver library J82LD: " + platform::DescribeSystemCode(GetLastError());
        return false;
    }
    m_control = reinterpret_cast<ControlFunction>(GetProcAddress(m_module, "Control"));
    m_read = reinterpret_cast<ReadFunction>(GetProcAddress(m_module, "Read"));
    // Both pointers are checked here because the later calls use them without a test.
    if (m_control == nullptr || m_read == nullptr) {
        error = "the driver library lacks its Control or Read export";
        return false;
    }
    return true;
}

DriverLibrary::Outcome DriverLibrary::Request(void* handle, DWORD code, const WCHAR* xmlIn, bool wantsXml)
{
    return RequestWithBuffers(handle, code, xmlIn, nullptr, 0, nullptr, nullptr, wantsXml);
}

DriverLibrary::Outcome DriverLibrary::RequestWithBuffers(void* handle, DWORD code, const WCHAR* xmlIn, const void* in,
                                                         size_t inSize, void* out, size_t* outSize, bool wantsXml)
{
    Outcome outcome;
    BSTR xmlOut = nullptr;
    BSTR errorDocument = nullptr;
    // Cleared first, so that a code read after the call cannot be left over from an earlier one.
    SetLastError(ERROR_SUCCESS);
    // When no document is wanted the driver gets no place to put one; xmlOut then stays null and
    // becomes an empty string.
    outcome.ok =
        m_control(handle, code, xmlIn, wantsXml ? &xmlOut : nullptr, in, inSize, out, outSize, &errorDocument) != 0;
    // Saved at once, because freeing the strings or parsing the error document below may change
    // the thread's last error.
    if (!outcome.ok) outcome.lastError = GetLastError();
    outcome.xmlOut = TakeString(xmlOut);
    const std::u16string document = TakeString(errorDocument);
    outcome.hasDocument = !document.empty();
    if (!outcome.ok) outcome.error = DescribeErrorDocument(document);
    return outcome;
}

void* DriverLibrary::Open(const std::u16string& devicePath, std::string& error)
{
    unsigned char handleBytes[8] = {};
    size_t size = sizeof(handleBytes);
    const Outcome outcome =
        RequestWithBuffers(nullptr, PYRLLD_CC_OPEN, devicePath.c_str(), nullptr, 0, handleBytes, &size, false);
    if (!outcome.ok && !outcome.hasDocument) {
        // A failed open brings no error document; its code is the thread's
        // last error.
        error = DescribeResultCode(outcome.lastError);
        return nullptr;
    }
    // A request that succeeds but fills other than eight bytes has brought no handle, and is
    // reported as a scanner that is not online.
    if (!outcome.ok || size != sizeof(handleBytes)) {
        error = outcome.ok ? "the scanner is not online" : outcome.error;
        return nullptr;
    }
    std::uint64_t value = 0;
    // Starting at the highest byte, 34 12 followed by six zeros gives 0x1234.
    for (int i = 7; i >= 0; --i) value = value << 8 | handleBytes[i];  // the handle travels little-endian
    if (value == 0) {
        error = "the scanner is not online";
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

void DriverLibrary::Close(void* handle)
{
    if (handle != nullptr) Request(handle, PYRLLD_CC_CLOSE, nullptr, false);
}

// Size goes in as the buffer's capacity and comes back as the bytes read; boundary goes in as the
// previous chunk's and comes back as this one's.
DriverLibrary::Chunk DriverLibrary::Read(void* handle, BYTE* buffer, size_t capacity, DWORD lastBoundary)
{
    Chunk chunk;
    size_t size = capacity;
    BSTR metadata = nullptr;
    DWORD boundary = lastBoundary;
    chunk.ok = m_read(handle, buffer, &size, &metadata, &boundary) != 0;
    chunk.metadata = TakeString(metadata);
    // The clamp keeps the caller within its buffer: with a capacity of 4096, a reported 5000
    // becomes 4096. A failed read counts as no bytes.
    chunk.size = chunk.ok ? std::min(size, capacity) : 0;
    chunk.boundary = boundary;
    // On failure the metadata string carries the error document instead.
    if (!chunk.ok) chunk.error = DescribeErrorDocument(chunk.metadata);
    return chunk;
}

}  // namespace j82scan
