/*
 * Builds the setting for the in-process HAL tests: the library is loaded and registered, and
 * recording classes stand in for the service so that a test can compare the calls that reach it.
 * SetUp creates these pieces and TearDown takes them down in reverse. The request helpers and the
 * expected log lines share OpenRequest, so the text sent and the text expected change together.
 */
#include "tests/hal_inproc/inproc_fixture.h"

#include <filesystem>

#include "platform/base/wide_string.h"
#include "platform/files/modules.h"
#include "platform/files/windows_path.h"
#include "platform/sync/sync.h"
#include "tests/common/program_folder.h"

namespace j82test {

// The position is the instance number, so reordering changes which class each open request names.
const std::array<const char16_t*, 10> kServiceClassTexts = {
    u"{13C72292-CC4F-4BAD-B085-9AEFDCF2214F}", u"{1039B621-6734-43D3-9466-C7FEC09D1501}",
    u"{75A43AD3-7FF5-470F-BD51-8A3BD843C103}", u"{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}",
    u"{172D3F8F-ABC3-422E-A352-F438A0910EAF}", u"{B0342CF5-698E-4E78-BCAE-06EE532139AF}",
    u"{C4AB1474-A108-470F-B355-4E2EDF324127}", u"{6940BF89-5073-4CEF-BFED-2D316CA310EB}",
    u"{02C7541E-8C18-4D9B-AA0D-19E571B4DD78}", u"{0344456C-6309-40EE-BD8D-730127810782}",
};

// The instance must be 0 to 9, since the array index is not range-checked.
CLSID ServiceClass(int instance)
{
    CLSID clsid{};
    CLSIDFromString(kServiceClassTexts[static_cast<size_t>(instance)], &clsid);
    return clsid;
}

std::u16string OpenRequest(int instance)
{
    return std::u16string(u"<HAL_CLSID>\r\n\t") + kServiceClassTexts[static_cast<size_t>(instance)] +
           u"\r\n</HAL_CLSID>";
}

std::string InProcLibraryFile() { return ProgramFolder() + "/J82IP.so"; }

InProcLibrary::InProcLibrary(const std::u16string& windowsFolder, bool registered)
{
    std::u16string path = platform::Widen(InProcLibraryFile());
    if (!windowsFolder.empty()) {
        // The folder is joined as plain text, so it must end with its own separator.
        const std::filesystem::path target = platform::HostPathOf(windowsFolder + u"J82IP.so");
        std::filesystem::create_directories(target.parent_path());
        // Without an overwrite option this throws if the target already exists.
        std::filesystem::copy_file(InProcLibraryFile(), target);
        path = windowsFolder + u"J82IP.dll";
    }
    m_module = LoadLibraryW(path.c_str());
    // After a failed load the result keeps its initial E_FAIL; S_FALSE marks a library loaded but
    // deliberately left unregistered.
    if (m_module != nullptr) m_registered = registered ? Call("DllRegisterServer") : S_FALSE;
}

InProcLibrary::~InProcLibrary()
{
    if (m_module != nullptr) FreeLibrary(m_module);
}

HRESULT InProcLibrary::Call(const char* name) const
{
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, name));
    // A missing export is reported as E_NOTIMPL instead of being called through null.
    return entry != nullptr ? entry() : E_NOTIMPL;
}

HRESULT InProcLibrary::Install(BOOL install, const char16_t* commandLine) const
{
    auto entry = reinterpret_cast<HRESULT (*)(BOOL, LPCWSTR)>(GetProcAddress(m_module, "DllInstall"));
    return entry != nullptr ? entry(install, commandLine) : E_NOTIMPL;
}

void InProcTest::SetUp()
{
    ASSERT_EQ(m_buffers.Registered(), S_OK);
    m_library = std::make_unique<InProcLibrary>();
    ASSERT_EQ(m_library->Registered(), S_OK);
    std::vector<CLSID> classes;
    for (int i = 0; i < 10; ++i) classes.push_back(ServiceClass(i));
    m_hal = std::make_unique<capture_pipeline::RecordingHalClasses>(classes);
    ASSERT_EQ(m_hal->Result(), S_OK);
}

void InProcTest::TearDown()
{
    // A failed assertion in SetUp can leave this null. The count is read before the reset, once
    // the test body's local pointers have released their objects.
    if (m_hal) {
        EXPECT_EQ(m_hal->LiveObjects(), 0) << "a service object outlived its in-process object";
    }
    m_hal.reset();
    m_library.reset();
}

HRESULT HalControl(IPYRHAL* hal, LONG word, const char16_t* xmlIn, std::u16string* out, VARIANT* in)
{
    CComBSTR input(xmlIn);
    BSTR output = nullptr;
    VARIANT ownIn;
    VariantInit(&ownIn);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = hal->Control(word, input, &output, in != nullptr ? in : &ownIn, &result);
    // The stored length keeps embedded nulls; a null output and an empty one both give empty text.
    if (out != nullptr) *out = output != nullptr ? std::u16string(output, SysStringLen(output)) : u"";
    SysFreeString(output);
    VariantClear(&result);
    return hr;
}

HRESULT InProcTest::Open(IPYRHAL* hal, int instance)
{
    return Control(hal, PYRHAL_CC_OPEN, OpenRequest(instance).c_str());
}

HRESULT InProcTest::Lock(IPYRHAL* hal)
{
    LONG status = -1;
    // Expected log lines in the forwarding tests contain this 5000, so they must change with it.
    return hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 5000);
}

HRESULT InProcTest::Read(IPYRHAL* hal, LONG level)
{
    CComBSTR raster(u"Raster");
    CComBSTR meta(u"None");
    return hal->Read(raster, meta, level);
}

std::string ProcessIdLine() { return "Control(0x00000023, null, in=" + std::to_string(GetCurrentProcessId()) + ")"; }

std::string OpenLine(int instance)
{
    return "Control(0x0000000E, \"" + platform::Narrow(OpenRequest(instance)) + "\")";
}

}  // namespace j82test
