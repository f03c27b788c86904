// The HAL interface of the in-process object: the scanner list answered
// here, the open that connects to one service object and names this
// process to it, the control words forwarded or refused, and the lock flag
// that guards the read.
#include <cstdio>
#include <thread>

#include "tests/hal_inproc/inproc_fixture.h"

namespace j82test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::u16string ExpectedIdList()
{
    const std::u16string blanks(31, u' ');
    std::u16string list = u"<HALIDList ScannerModel=\"J82\">";
    for (int i = 0; i < 10; ++i) {
        list += blanks + u"<HALGUID ID=\"" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"\">{" +
                kServiceClassTexts[static_cast<size_t>(i)] + u"}</HALGUID>";
    }
    return list + blanks + u"</HALIDList>";
}

using ForwardingTest = InProcTest;

TEST_F(ForwardingTest, TheScannerListIsByteExactAndNeverAsked)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    for (bool connected : {false, true}) {
        if (connected) {
            ASSERT_EQ(Open(hal), S_OK);
        }
        Hal().Clear();
        for (LONG word : {0x00000000, 0x00FFFF00, 0x7F000000}) {
            std::u16string list;
            EXPECT_EQ(Control(hal, word, nullptr, &list), S_OK) << std::hex << word;
            EXPECT_EQ(list, ExpectedIdList()) << std::hex << word;
        }
        EXPECT_THAT(HalCalls(), IsEmpty());
    }
    // Its first element: the class of instance 0 between doubled braces.
    std::u16string list;
    Control(hal, PYRHAL_CC_GET_SCANNERS, nullptr, &list);
    EXPECT_NE(list.find(u"<HALGUID ID=\"0\">{{13C72292-CC4F-4BAD-B085-9AEFDCF2214F}}</HALGUID>"), std::u16string::npos);
}

// Each control word, before and after the open: the result, and whether the
// service saw it.
TEST_F(ForwardingTest, ControlWordsBeforeAndAfterTheOpen)
{
    struct Case {
        LONG word;
        HRESULT unconnected;
        HRESULT connected;
        bool forwarded;
    };
    const Case cases[] = {
        {PYRHAL_CC_GET_CURRENT, E_NOTIMPL, S_OK, true},
        {PYRHAL_CC_CLOSE, E_NOTIMPL, S_OK, true},
        {0x00000103, E_NOTIMPL, S_OK, true},                            // code 3 with a value
        {static_cast<LONG>(0x80000005u), E_FAIL, S_OK, true},           // custom
        {static_cast<LONG>(0xC0000005u), E_NOTIMPL, E_NOTIMPL, false},  // custom, never implemented
        {static_cast<LONG>(0xC0000000u), E_NOTIMPL, E_NOTIMPL, false},
    };
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    for (const Case& c : cases) EXPECT_EQ(Control(hal, c.word), c.unconnected) << std::hex << c.word;
    EXPECT_THAT(HalCalls(), IsEmpty());

    ASSERT_EQ(Open(hal), S_OK);
    for (const Case& c : cases) {
        Hal().Clear();
        std::u16string out;
        EXPECT_EQ(Control(hal, c.word, u"<In/>", &out), c.connected) << std::hex << c.word;
        if (c.forwarded) {
            // Formatted whole: an in-place replace in the key draws a false
            // -Wstringop-overflow from g++ 12 at -O3.
            char call[64];
            std::snprintf(call, sizeof call, "Control(0x%08X, \"<In/>\")", static_cast<unsigned>(c.word));
            EXPECT_THAT(HalCalls(), ElementsAre(std::string(call)));
            EXPECT_EQ(out, u"<Answered/>");
        } else {
            EXPECT_THAT(HalCalls(), IsEmpty());
        }
    }
    // The service's answers come back as they are: failures and its own
    // positive results.
    for (HRESULT answer : {E_ACCESSDENIED, kHalDriverFailed, kHalInUse}) {
        Hal().AnswerOnce(capture_pipeline::ControlKey(PYRHAL_CC_INFO), answer);
        EXPECT_EQ(Control(hal, PYRHAL_CC_INFO), answer);
    }
}

TEST_F(ForwardingTest, NullArgumentsAreRefusedBeforeAnything)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    BSTR out = nullptr;
    VARIANT in;
    VariantInit(&in);
    VARIANT result;
    VariantInit(&result);
    for (LONG word : {0, 14, 7}) {
        EXPECT_EQ(hal->Control(word, nullptr, nullptr, &in, &result), E_FAIL);
        EXPECT_EQ(hal->Control(word, nullptr, &out, nullptr, &result), E_FAIL);
        EXPECT_EQ(hal->Control(word, nullptr, &out, &in, nullptr), E_FAIL);
    }
    EXPECT_EQ(out, nullptr);
    LONG status = 0;
    EXPECT_EQ(hal->LockScanner(0, &status, 100), E_INVALIDARG);
    EXPECT_EQ(hal->LockScanner(1, nullptr, 100), E_INVALIDARG);
    EXPECT_EQ(hal->UnlockScanner(nullptr), E_INVALIDARG);
    EXPECT_THAT(HalCalls(), IsEmpty());
}

// The property pages' open text, its element text wrapped in white space,
// reaches the class it names; the class is told this process and then gets
// the caller's open.
TEST_F(ForwardingTest, TheOpenConnectsNamesThisProcessAndForwards)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    std::u16string out;
    EXPECT_EQ(Control(hal, PYRHAL_CC_OPEN, OpenRequest(3).c_str(), &out), S_OK);
    EXPECT_EQ(out, u"<Answered/>");
    EXPECT_THAT(HalCalls(), ElementsAre("create {9482D2BC-0E08-4F00-BC5F-0AD57F168E18}", ProcessIdLine(), OpenLine(3)));

    // A second open naming another class goes to the first service object.
    Hal().Clear();
    EXPECT_EQ(Open(hal, 7), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre(OpenLine(7)));
}

TEST_F(ForwardingTest, AnOpenThatNamesNoClassLeavesTheObjectUnconnected)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    for (const char16_t* request :
         {static_cast<const char16_t*>(nullptr), u"", u"<HAL_CLSID>not a class</HAL_CLSID>", u"not XML",
          u"<HAL_CLSID><Inner>{13C72292-CC4F-4BAD-B085-9AEFDCF2214F</Inner></HAL_CLSID>"}) {
        EXPECT_EQ(Control(hal, PYRHAL_CC_OPEN, request), E_FAIL) << (request != nullptr ? "text" : "null");
    }
    EXPECT_THAT(HalCalls(), IsEmpty());
    EXPECT_EQ(Control(hal, PYRHAL_CC_GET_CURRENT), E_NOTIMPL);
    // Only the root's text counts, not its name.
    EXPECT_EQ(Control(hal, PYRHAL_CC_OPEN, u"<Anything Attr=\"x\">{13C72292-CC4F-4BAD-B085-9AEFDCF2214F}</Anything>"),
              S_OK);
}

// A class that cannot be made is tried again at the next open; a service
// object that did not take this process's id is told it again at every
// open until it does, so that its lock is granted.
TEST_F(ForwardingTest, FailedStepsOfTheOpenAreTriedAgainAtTheNextOpen)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    Hal().AnswerOnce("create", E_OUTOFMEMORY);
    EXPECT_EQ(Open(hal), E_OUTOFMEMORY);
    Hal().AnswerOnce(capture_pipeline::ControlKey(PYRHAL_CC_SET_PROCESS_ID), E_FAIL);
    EXPECT_EQ(Open(hal), E_FAIL);
    Hal().AnswerOnce(capture_pipeline::ControlKey(PYRHAL_CC_SET_PROCESS_ID), kHalDriverFailed);
    EXPECT_EQ(Open(hal), kHalDriverFailed);
    EXPECT_THAT(HalCalls(),
                ElementsAre("create {13C72292-CC4F-4BAD-B085-9AEFDCF2214F} failed",
                            "create {13C72292-CC4F-4BAD-B085-9AEFDCF2214F}", ProcessIdLine(), ProcessIdLine()));
    Hal().Clear();
    EXPECT_EQ(Open(hal), S_OK);
    EXPECT_EQ(Lock(hal), S_OK);
    EXPECT_EQ(Open(hal), S_OK);
    EXPECT_THAT(HalCalls(),
                ElementsAre(ProcessIdLine(), OpenLine(),
                            "LockScanner(" + std::to_string(GetCurrentProcessId()) + ", 5000)", OpenLine()));
}

// Opens from many threads at once make one service object.
TEST_F(ForwardingTest, ConcurrentOpensMakeOneServiceObject)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (Open(hal) == S_OK) ++succeeded;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(succeeded, 8);
    const std::vector<std::string> calls = HalCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create {13C72292-CC4F-4BAD-B085-9AEFDCF2214F}"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), ProcessIdLine()), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), OpenLine()), 8);
}

// The lock flag: set before the service answers and kept whatever it
// answers, cleared by an unlock the service does not fail; a read needs it
// and a known level.
TEST_F(ForwardingTest, TheLockFlagGuardsTheRead)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    LONG status = 0;
    // Before the open: nothing to lock, nothing locked.
    EXPECT_EQ(Read(hal, 0), kHalNotLocked);
    EXPECT_EQ(Lock(hal), E_NOTIMPL);
    EXPECT_EQ(hal->UnlockScanner(&status), E_FAIL);
    EXPECT_EQ(Read(hal, 3), kHalNotLocked);
    ASSERT_EQ(Open(hal), S_OK);
    EXPECT_EQ(hal->UnlockScanner(&status), E_FAIL);
    EXPECT_EQ(Read(hal, 0), kHalNotLocked);
    Hal().Clear();

    // A lock the service answers with 170 still sets the flag.
    Hal().AnswerOnce("LockScanner", kHalInUse);
    EXPECT_EQ(Lock(hal), kHalInUse);
    for (LONG level : {0, 7, -1}) EXPECT_EQ(Read(hal, level), kHalUnknownLevel) << level;
    for (LONG level : {1, 6}) EXPECT_EQ(Read(hal, level), S_OK) << level;
    Hal().AnswerOnce("Read", E_OUTOFMEMORY);
    EXPECT_EQ(Read(hal, 3), E_OUTOFMEMORY);
    // A failed unlock keeps it; an unlock answered 12 clears it.
    Hal().AnswerOnce("UnlockScanner", E_UNEXPECTED);
    EXPECT_EQ(hal->UnlockScanner(&status), E_UNEXPECTED);
    EXPECT_EQ(Read(hal, 3), S_OK);
    Hal().AnswerOnce("UnlockScanner", kHalDriverFailed);
    EXPECT_EQ(hal->UnlockScanner(&status), kHalDriverFailed);
    EXPECT_EQ(Read(hal, 3), kHalNotLocked);
    // A lock the service fails sets it too.
    Hal().AnswerOnce("LockScanner", E_ACCESSDENIED);
    EXPECT_EQ(Lock(hal), E_ACCESSDENIED);
    EXPECT_EQ(Read(hal, 2), S_OK);
    const std::string lock = "LockScanner(" + std::to_string(GetCurrentProcessId()) + ", 5000)";
    EXPECT_THAT(HalCalls(),
                ElementsAre(lock, "Read(\"Raster\", \"None\", 1)", "Read(\"Raster\", \"None\", 6)",
                            "Read(\"Raster\", \"None\", 3)", "UnlockScanner()", "Read(\"Raster\", \"None\", 3)",
                            "UnlockScanner()", lock, "Read(\"Raster\", \"None\", 2)"));
}

// The close is forwarded and keeps the connection: the next open goes to
// the same service object.
TEST_F(ForwardingTest, TheCloseKeepsTheConnection)
{
    CComPtr<IPYRHAL> hal = Create<IPYRHAL>();
    ASSERT_NE(hal, nullptr);
    ASSERT_EQ(Open(hal), S_OK);
    EXPECT_EQ(Control(hal, PYRHAL_CC_CLOSE), S_OK);
    EXPECT_EQ(Control(hal, PYRHAL_CC_GET_CURRENT), S_OK);
    EXPECT_EQ(Open(hal, 1), S_OK);
    const std::vector<std::string> calls = HalCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("create", 0) == 0; }),
              1);
    // The module interface's Control is the same request.
    CComPtr<IPYRModule> module;
    ASSERT_EQ(hal->QueryInterface(IID_IPYRModule, reinterpret_cast<void**>(&module.p)), S_OK);
    BSTR out = nullptr;
    VARIANT in;
    VariantInit(&in);
    VARIANT result;
    VariantInit(&result);
    Hal().Clear();
    EXPECT_EQ(module->Control(PYRHAL_CC_INFO, nullptr, &out, &in, &result), S_OK);
    SysFreeString(out);
    EXPECT_THAT(HalCalls(), ElementsAre("Control(0x00000004, null)"));
}

}  // namespace
}  // namespace j82test
