#pragma once

// The driver library as a client holds it: loaded by name, as the HAL
// service loads it, with its two exports looked up by name. Every call hands
// back the driver's result and, on failure, the text of its error document.
#include <cstdint>
#include <string>

#include "platform/windows.h"

namespace j82scan {

class DriverLibrary {
public:
    using ControlFunction = int (*)(void*, DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*, BSTR*);
    using ReadFunction = int (*)(void*, BYTE*, size_t*, BSTR*, DWORD*);

    DriverLibrary() = default;
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // Loads "J82LD.dll" (J82LD.so beside the program or on the module path),
    // for the rest of the process.
    bool Load(std::string& error);

    struct Outcome {
        bool ok = false;
        std::u16string xmlOut;     // the request's document, when it has one
        std::string error;         // "<code>: <description>" on failure
        bool hasDocument = false;  // the failure came with an error document
        DWORD lastError = 0;       // the thread's last error after a failure
    };

    // A request without buffers; xmlIn may be null.
    Outcome Request(void* handle, DWORD code, const WCHAR* xmlIn = nullptr, bool wantsXml = true);
    // A request with an input block and an output block.
    Outcome RequestWithBuffers(void* handle, DWORD code, const WCHAR* xmlIn, const void* in, size_t inSize, void* out,
                               size_t* outSize, bool wantsXml);

    // Opens the scanner of a device path; null with the error on failure.
    void* Open(const std::u16string& devicePath, std::string& error);
    void Close(void* handle);

    struct Chunk {
        bool ok = false;
        size_t size = 0;
        std::u16string metadata;  // the chunk's metadata, or the error document
        DWORD boundary = 0;
        std::string error;
    };
    Chunk Read(void* handle, BYTE* buffer, size_t capacity, DWORD lastBoundary);

private:
    HMODULE m_module = nullptr;
    ControlFunction m_control = nullptr;
    ReadFunction m_read = nullptr;
};

// "<code>: <description>" of an error document; the text itself when it is
// not one.
std::string DescribeErrorDocument(const std::u16string& document);

}  // namespace j82scan
