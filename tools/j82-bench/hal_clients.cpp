/*
 * Implements the HalClient interface three times so that the same benchmark steps can drive each
 * HAL layer. One client calls a scanner object it owns directly; the other two share ComClient,
 * which forwards to a COM pointer that their Open creates. Open comes before the other calls, and
 * the pages arrive either in named buffers or in a block set, depending on the client.
 */
#include "tools/j82-bench/hal_clients.h"

#include <cstdio>

#include "hal/api/hal_control_codes.h"
#include "hal/api/instance_selection.h"
#include "hal/api/j82_inproc_ids.h"
#include "hal/service/pyr_hal_scanner.h"

namespace j82bench {
namespace {

// The open request the property pages send J82IP: the service's class.
constexpr const char16_t* kOpenRequest = u"<HAL_CLSID>{13C72292-CC4F-4BAD-B085-9AEFDCF2214F}</HAL_CLSID>";
constexpr LONG kHalPageLevel = 3;

// Passes the id as an unsigned 32-bit VARIANT. Whatever comes back is freed here, and only the
// result code reaches the caller.
HRESULT SendProcessId(HalClient& client)
{
    BSTR out = nullptr;
    VARIANT in{};
    in.vt = VT_UI4;
    in.ulVal = GetCurrentProcessId();
    VARIANT result{};
    const HRESULT hr = client.Control(PYRHAL_CC_SET_PROCESS_ID, nullptr, &out, &in, &result);
    SysFreeString(out);
    VariantClear(&result);
    return hr;
}

// For codes whose output does not matter. out and result start empty, so freeing them is harmless
// when the call sets neither, and it happens on failure as well.
HRESULT SendCode(HalClient& client, LONG code, const char16_t* xmlIn = nullptr)
{
    CComBSTR input(xmlIn);
    BSTR out = nullptr;
    VARIANT in{};
    VARIANT result{};
    const HRESULT hr = client.Control(code, input, &out, &in, &result);
    SysFreeString(out);
    VariantClear(&result);
    return hr;
}

// The owner of a scanner object the benchmark makes itself.
class NoParent : public IHALScannerParent {
public:
    // The scanner is a member of ScannerObjectClient and ends with it, so there is nothing to
    // release on request.
    void ReleaseScanner() override {}
    void CheckClients() override {}
    void RegisterScanner(IPYRHALScannerBase*, DWORD) override {}
    void UnregisterScanner(IPYRHALScannerBase*) override {}
};

class ScannerObjectClient : public HalClient {
public:
    explicit ScannerObjectClient(const std::u16string& interfacePath)
        : m_scanner(&m_parent, interfacePath, u"J82LD.dll", u"", false)
    {
    }
    bool Open(std::string& error) override
    {
        if (!m_scanner.HasDriver()) {
            error = "the scanner object found no driver";
            return false;
        }
        HRESULT hr = SendProcessId(*this);
        // Continues on S_OK alone; any other success code, such as S_FALSE, is reported as a
        // failed open.
        if (hr == S_OK) hr = SendCode(*this, PYRHAL_CC_OPEN);
        if (hr != S_OK) error = "the scanner object's open failed: " + HresultText(hr);
        return hr == S_OK;
    }
    HRESULT Control(LONG code, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT* out) override
    {
        return m_scanner.raw_Control(code, xmlIn, xmlOut, in, out);
    }
    HRESULT Lock(LONG processId, LONG* status, DWORD timeoutMs) override
    {
        return m_scanner.raw_LockScanner(processId, status, timeoutMs);
    }
    HRESULT Unlock(LONG* status) override { return m_scanner.raw_UnlockScanner(status); }
    // The block set is ignored here: the scanner object is given only the two buffer names.
    HRESULT ReadPage(IRasterBlocks*, BSTR rasterName, BSTR metaName) override
    {
        return m_scanner.raw_Read(rasterName, metaName, kHalPageLevel);
    }

private:
    // Must stay declared before m_scanner, whose constructor takes its address. Members are
    // destroyed in reverse, so the parent also outlives the scanner.
    NoParent m_parent;
    CPYRHALScanner m_scanner;
};

// Forwards to m_hal without checking it, so a derived Open must have created the object before any
// call except Close.
class ComClient : public HalClient {
public:
    HRESULT Control(LONG code, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT* out) override
    {
        return m_hal->Control(code, xmlIn, xmlOut, in, out);
    }
    HRESULT Lock(LONG processId, LONG* status, DWORD timeoutMs) override
    {
        return m_hal->LockScanner(processId, status, timeoutMs);
    }
    HRESULT Unlock(LONG* status) override { return m_hal->UnlockScanner(status); }
    HRESULT ReadPage(IRasterBlocks*, BSTR rasterName, BSTR metaName) override
    {
        return m_hal->Read(rasterName, metaName, kHalPageLevel);
    }
    void Close() override
    {
        // The check lets Close run after a failed Open or a second time, since Release empties the
        // pointer. The close code has to go out while the pointer is still held.
        if (m_hal != nullptr) SendCode(*this, PYRHAL_CC_CLOSE);
        m_hal.Release();
    }

protected:
    CComPtr<IPYRHAL> m_hal;
};

class ServiceClient : public ComClient {
public:
    bool Open(std::string& error) override
    {
        // Asking for a local server alone keeps COM from loading the object into this process,
        // which would remove the process boundary this layer is meant to measure.
        HRESULT hr = m_hal.CoCreateInstance(HalInstanceRow(0).clsid, nullptr, CLSCTX_LOCAL_SERVER);
        if (FAILED(hr)) {
            error = "COM did not start J82HQ: " + HresultText(hr);
            return false;
        }
        hr = SendProcessId(*this);
        if (hr == S_OK) hr = SendCode(*this, PYRHAL_CC_OPEN);
        if (hr != S_OK) error = "J82HQ's open failed: " + HresultText(hr);
        return hr == S_OK;
    }
};

class InProcClient : public ComClient {
public:
    bool Open(std::string& error) override
    {
        HRESULT hr = m_hal.CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr)) {
            error = "J82IP cannot be made: " + HresultText(hr);
            return false;
        }
        // A second interface of the same object: settings and pages go through IPYRModule, while
        // control codes and locks stay on m_hal.
        m_module = CComQIPtr<IPYRModule>(m_hal.p);
        if (m_module == nullptr) {
            error = "J82IP answers no IPYRModule";
            return false;
        }
        // Unlike the other two clients, this one sends no process id before the open.
        hr = SendCode(*this, PYRHAL_CC_OPEN, kOpenRequest);
        if (hr != S_OK) error = "J82IP's open failed: " + HresultText(hr);
        return hr == S_OK;
    }
    // Replaces the default, which would send PYRHAL_CC_SET_CURRENT; the settings travel as
    // Configure's last argument.
    HRESULT SetSettings(const std::u16string& settings) override
    {
        CComBSTR text(settings);
        return m_module->Configure(0, nullptr, nullptr, nullptr, text);
    }
    // The reverse of the other clients: the page goes to the block set and both buffer names are
    // ignored.
    HRESULT ReadPage(IRasterBlocks* set, BSTR, BSTR) override { return m_module->Produce(set); }
    void Close() override
    {
        // Gives up the module reference first, so that the base's Release drops the last reference
        // this client holds.
        m_module.Release();
        ComClient::Close();
    }

private:
    CComPtr<IPYRModule> m_module;
};

}  // namespace

std::string HresultText(HRESULT hr)
{
    char text[16];
    // Ten characters and the terminator fit the 16 bytes. The cast prints a failure code as hex
    // digits: E_FAIL becomes 0x80004005.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

HRESULT HalClient::SetSettings(const std::u16string& settings)
{
    return SendCode(*this, PYRHAL_CC_SET_CURRENT, settings.c_str());
}

// Sends the code through the derived class's Control and drops the result. ComClient overrides
// this because its pointer may be empty.
void HalClient::Close() { SendCode(*this, PYRHAL_CC_CLOSE); }

std::unique_ptr<HalClient> MakeScannerObjectClient(const std::u16string& interfacePath)
{
    return std::make_unique<ScannerObjectClient>(interfacePath);
}

std::unique_ptr<HalClient> MakeServiceClient() { return std::make_unique<ServiceClient>(); }

std::unique_ptr<HalClient> MakeInProcClient() { return std::make_unique<InProcClient>(); }

}  // namespace j82bench
