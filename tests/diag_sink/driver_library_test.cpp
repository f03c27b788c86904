// The driver library J82LD.so, loaded as a client loads it: its first open
// request starts its own sink, which then sends the library's log lines to
// the emitter the server names.
//
// The library stays loaded for the rest of the process: no scanner opens, so
// no close stops its sink, which ends with the process. (Unloading it would
// stop the sink too, but would also leave the category map the library's
// logging keeps for the process behind as a leak.)
#include <dlfcn.h>

#include "tests/diag_sink/sink_fixture.h"

namespace j82test {
namespace {

using ControlFunction = int (*)(void*, DWORD, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*, BSTR*);
using ReadFunction = int (*)(void*, BYTE*, size_t*, BSTR*, DWORD*);

constexpr DWORD kOpenRequest = 0x48000004u;  // PYRLLD_CC_OPEN

class DriverLibrarySink : public testing::Test {
protected:
    void SetUp() override
    {
        fake_diag::Reset();
        fake_emitters::Clear();
        ASSERT_EQ(fake_diag::Register(), S_OK);
    }
};

TEST_F(DriverLibrarySink, AnOpenRequestStartsTheSinkAndTheLibraryLogsThroughTheEmitter)
{
    fake_diag::SetEmitterPath(u"Lumexa", u"J82", BuiltModule(fake_emitters::kEmitterA));
    fake_diag::SetCategories(u"J82", {u"J82 LLD API", u"J82 LLD API.Data"});
    fake_diag::SetLevel(u"J82", u"J82 LLD API", LOG_ERROR);

    const std::string path = ProgramFolder() + "/J82LD.so";
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        GTEST_SKIP() << "the library and its sink are already in this process; the test needs a process of its own";
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    auto control = reinterpret_cast<ControlFunction>(dlsym(library, "Control"));
    auto read = reinterpret_cast<ReadFunction>(dlsym(library, "Read"));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(read, nullptr);

    // Before any open the library has no sink: nothing is sent.
    BYTE buffer[16] = {};
    size_t size = sizeof buffer;
    BSTR meta = nullptr;
    DWORD boundary = 0;
    EXPECT_EQ(read(nullptr, buffer, &size, &meta, &boundary), 0);
    EXPECT_EQ(fake_diag::LiveObjects(), 0);
    EXPECT_TRUE(fake_emitters::Entries().empty());

    // The open fails (no device is online) but starts the sink first.
    BYTE handle[8] = {};
    size_t handleSize = sizeof handle;
    BSTR error = nullptr;
    EXPECT_EQ(control(nullptr, kOpenRequest, u"\\\\?\\usb#vid_0000&pid_0000#1#{x}", nullptr, nullptr, 0, handle,
                      &handleSize, &error),
              0);
    EXPECT_EQ(fake_diag::LiveObjects(), 1);
    EXPECT_EQ(fake_diag::Connections(), 1);
    EXPECT_EQ(fake_diag::LastCompany(), u"Lumexa");

    EXPECT_EQ(read(nullptr, buffer, &size, &meta, &boundary), 0);
    const std::vector<fake_emitters::EmittedEntry> entries = EntriesOf(u"J82.J82 LLD API");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].company, u"Lumexa");
    EXPECT_EQ(entries[0].level, static_cast<LONG>(LOG_ERROR));
    EXPECT_EQ(entries[0].message, u"Read failed because pvDevHandle = NULL");
    EXPECT_EQ(entries[0].threadId, GetCurrentThreadId());

    // This program's own module has no sink: the library's is its own.
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
}  // namespace j82test
