// libFuzzer target: a J82 settings object handed arbitrary client settings
// documents. Whatever the answer, the call must not crash or leak, and the
// object must be left with either new, convertible current settings
// (0 or the adjusted code) or exactly the documents and NVRAM copy it had.
//
// One settings object serves every input. It is set up once (Init reads the
// resource, the installation's switches and the scanner's blocks, which
// takes far longer than a call); its documents and NVRAM copy are kept as
// the defaults, which every input starts from: a failed call must have left
// them as they were, and after an accepted one the kept supported document
// is parsed back and the current settings derived from it again, as the
// object does when it takes new settings.
//
// The documents are compared as whole texts, unit by unit in one memory
// comparison. libxml2 keeps a copy of the last error it reported (the
// parser's messages on a malformed input) until it reports the next: that
// copy is dropped after every input, so that each run frees what it
// allocated and libFuzzer has no reason to run it again in search of a
// leak.
//
// Each input's bytes are read as Latin-1 text. With J82_FUZZ_WRITE_SEEDS set
// to a folder, the program writes the current and the supported settings
// there as seed inputs and ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <libxml/xmlerror.h>

#include "driver/api/lld_result_codes.h"
#include "driver/common/power_timeout_limits.h"
#include "driver/settings/j82_scanner_settings.h"
#include "driver/settings/store_text.h"
#include "platform/base/locale_info.h"
#include "tests/common/j82_model/j82_profile.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

bool SameText(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

std::u16string Take(BSTR text)
{
    std::u16string value = TextOf(text);
    SysFreeString(text);
    return value;
}

class FuzzSettings : public CJ82ScannerSettings {
public:
    FuzzSettings()
    {
        SetModelValues();
        static constexpr DWORD kAlignments[4] = {16, 16, 8, 8};
        SetLineAlignments(kAlignments);
    }

    // Keeps the documents and the NVRAM copy in force as the defaults.
    void KeepDefaults()
    {
        m_defaultSupported = Take(GetSupported());
        m_defaultCurrent = Take(GetCurrent());
        m_defaultNVRAM = NVRAMData();
    }
    // Back to the defaults after an accepted call.
    void RestoreDefaults()
    {
        m_Supported.Close();
        Require(m_Supported.Initialize());
        Require(m_Supported.ParseXML(m_defaultSupported.c_str()));
        Require(UpdateCurrent());
        SetNVRAMData(m_defaultNVRAM);
    }
    bool HoldsDefaults()
    {
        return NVRAMData().bytes == m_defaultNVRAM.bytes && SameText(Take(GetCurrent()), m_defaultCurrent) &&
               SameText(Take(GetSupported()), m_defaultSupported);
    }

private:
    std::u16string m_defaultSupported;
    std::u16string m_defaultCurrent;
    EngineNVRAMData m_defaultNVRAM;
};

FuzzSettings* g_settings = nullptr;

void WriteSeed(const std::string& folder, const char* name, const std::u16string& text)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    for (char16_t c : text) out.put(static_cast<char>(c < 0x100 ? c : '?'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A system root of its own, as every test has.
    if (std::getenv("J82_SYSROOT") == nullptr) {
        static char root[] = "/tmp/j82-fuzz-root-XXXXXX";
        Require(mkdtemp(root) != nullptr);
        setenv("J82_SYSROOT", root, 1);
    }
    platform::SetSystemGeoId(244);
    LoadPowerTimeoutLimitsFor(u"J82");
    g_settings = new FuzzSettings;
    Require(g_settings->Init(j82test::J82Inquiry(), j82test::J82NVRAM(), u"2.0.0.1", u"1.0.0.1", nullptr));
    if (const char* folder = std::getenv("J82_FUZZ_WRITE_SEEDS")) {
        WriteSeed(folder, "current.xml", Take(g_settings->GetCurrent()));
        WriteSeed(folder, "supported.xml", Take(g_settings->GetSupported()));
        std::exit(0);
    }
    g_settings->KeepDefaults();
    // The restored defaults are the ones Init made.
    g_settings->RestoreDefaults();
    Require(g_settings->HoldsDefaults());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSettings& settings = *g_settings;
    std::u16string text(data, data + size);

    const DWORD result = settings.SetCurrent(text.c_str());
    if (result == LLD_ERR_OK || result == LLD_ERR_VALUE_ADJUSTED) {
        const std::u16string current = Take(settings.GetCurrent());
        Require(!current.empty());
        Require(settings.ConvertXmlToSettings(current.c_str()));
        settings.RestoreDefaults();
    } else {
        Require(result == LLD_ERR_INTERNAL || result == LLD_ERR_INVALID_XML || result == LLD_ERR_INVALID_VALUE);
        Require(settings.HoldsDefaults());
    }
    xmlResetLastError();
    return 0;
}
