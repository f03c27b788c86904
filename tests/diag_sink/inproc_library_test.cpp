// The in-process HAL J82IP.so, loaded as COM loads it: its first class
// object request starts its own sink, which sends the library's log lines
// to the emitter the server names; its unload answer, once no object
// lives, stops the sink.
#include <dlfcn.h>

#include "hal/api/j82_inproc_ids.h"
#include "hal/api/pyrhal.h"
#include "platform/com/class_factory.h"
#include "platform/com/com.h"
#include "tests/diag_sink/sink_fixture.h"

namespace j82test {
namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT (*)();

TEST(InProcLibrarySink, TheFirstClassObjectStartsTheSinkAndTheUnloadAnswerStopsIt)
{
    fake_diag::Reset();
    fake_emitters::Clear();
    ASSERT_EQ(fake_diag::Register(), S_OK);
    fake_diag::SetEmitterPath(u"Lumexa", u"J82IPHAL", BuiltModule(fake_emitters::kEmitterA));
    fake_diag::SetCategories(u"J82IPHAL", {u"CPYRHALScannerInProc Interface", u"CPYRHALScannerInProc Interface.Data"});
    fake_diag::SetLevel(u"J82IPHAL", u"CPYRHALScannerInProc Interface", LOG_ERROR);

    const std::string path = ProgramFolder() + "/J82IP.so";
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        GTEST_SKIP() << "the library and its sink are already in this process; the test needs a process of its own";
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<CanUnloadFunction>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);
    // Sinks of other modules this process loaded before (they stay).
    const LONG objectsBefore = fake_diag::LiveObjects();
    const LONG connectionsBefore = fake_diag::Connections();

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_PYRHALJ82InProc, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(fake_diag::LiveObjects(), objectsBefore + 1);
    EXPECT_EQ(fake_diag::Connections(), connectionsBefore + 1);
    EXPECT_EQ(fake_diag::LastCompany(), u"Lumexa");

    IPYRHAL* hal = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPYRHAL, reinterpret_cast<void**>(&hal)), S_OK);
    factory->Release();
    // A custom code before any open: refused, and logged at the error level.
    BSTR out = nullptr;
    VARIANT in{};
    VARIANT result{};
    EXPECT_EQ(hal->Control(static_cast<LONG>(0x80000005u), nullptr, &out, &in, &result), E_FAIL);
    const std::vector<fake_emitters::EmittedEntry> entries = EntriesOf(u"J82IPHAL.CPYRHALScannerInProc Interface");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, u"No HAL Service opened");
    EXPECT_EQ(entries[0].level, static_cast<LONG>(LOG_ERROR));

    // While the object lives the module stays and so does its sink.
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(fake_diag::LiveObjects(), objectsBefore + 1);
    hal->Release();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_TRUE(Eventually([objectsBefore] { return fake_diag::LiveObjects() == objectsBefore; }));
    CoUninitialize();
}

}  // namespace
}  // namespace j82test
