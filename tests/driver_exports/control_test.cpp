/*
 * Calls the exported Control function as a client would, mostly on a FakeDriver that AddFake puts
 * into the device list. The tests compare the return value, the error string and the fake's
 * counters, which tell whether a request reached the object. A request refused before an object is
 * locked leaves the error string null, while one that has locked an object comes back with an XML
 * document, even on success. Tests with threads hold the fake inside a call, wait until it is
 * there, and must release it before they join.
 */
#include <gtest/gtest.h>

#include <thread>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/common/xml_resources.h"
#include "tests/common/recording_log.h"
#include "tests/driver_exports/fake_driver.h"

namespace j82test {

// Owns the error string, so callers deal only with the result: 1 when the handle was closed, 0
// when it was refused, as for a busy or stale handle. SysFreeString accepts null, so no check is
// needed.
int CloseHandleThroughControl(void* handle)
{
    BSTR error = nullptr;
    const int ok = Control(handle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
    SysFreeString(error);
    return ok;
}

}  // namespace j82test

namespace {

using j82test::AddFake;
using j82test::FakeDriver;

// Gives null a text of its own, so that a missing string and an empty one do not compare equal.
// The length comes from the BSTR, not from a terminator.
std::u16string Text(BSTR s) { return s == nullptr ? u"<null>" : std::u16string(s, SysStringLen(s)); }

// The code is written in decimal: 0x8005 appears in the document as 32773.
std::u16string ErrorDoc(DWORD code, const std::u16string& text)
{
    return u"<Result><ErrorCode>" + platform::Utf8ToUtf16(std::to_string(code)) + u"</ErrorCode><Description>" + text +
           u"</Description></Result>";
}

TEST(ControlExport, ResetHardwareAnswers800AAndTouchesNothing)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    BSTR error = nullptr;
    EXPECT_EQ(Control(handle, PYRLLD_CC_RESET_HARDWARE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error),
              0x800A);
    // A null handle and a null error string make no difference, so this code is answered before
    // either of them is looked at.
    EXPECT_EQ(Control(nullptr, PYRLLD_CC_RESET_HARDWARE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
              0x800A);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(fake->calls.load(), 0);
    // Takes the fake out of the device list again, so that it does not stay there for later tests.
    j82test::CloseHandleThroughControl(handle);
}

TEST(ControlExport, NullErrorStringFailsEveryOtherCodeWithoutAction)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    const DWORD codes[] = {PYRLLD_CC_GET_SCANNERS,   PYRLLD_CC_OPEN,          PYRLLD_CC_CLOSE,
                           PYRLLD_CC_GET_NAMESPACES, PYRLLD_CC_GET_SCHEMA,    PYRLLD_CC_STATUS,
                           PYRLLD_CC_INFO,           PYRLLD_CC_GET_SUPPORTED, PYRLLD_CC_SESSION_STATE_CHANGED};
    for (DWORD code : codes) {
        BSTR out = nullptr;
        // Filled with a known byte so that a write shows up. The same buffer serves as input and
        // output.
        BYTE buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        size_t size = sizeof buf;
        // The handle is valid and the other arguments are given, so the null error string is what
        // makes the call fail.
        EXPECT_EQ(Control(handle, code, u"x", &out, buf, sizeof buf, buf, &size, nullptr), 0) << std::hex << code;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, sizeof buf);
        EXPECT_EQ(buf[0], 0xAA);
    }
    EXPECT_EQ(fake->calls.load(), 0);
    // The list of codes includes the close, so the object must still be open here; the proper
    // close follows.
    EXPECT_EQ(fake->closes.load(), 0);
    j82test::CloseHandleThroughControl(handle);
}

TEST(ControlExport, SupportedSettingsFallbackForStaleOrNullHandles)
{
    BSTR expected = nullptr;
    ASSERT_TRUE(GetXMLfromResources(DriverModuleHandle(), &expected, IDR_XML_SUPPORTED_SETTINGS));
    // Neither value points to an object, so the handle has to be looked up in the list and not
    // dereferenced.
    for (void* handle : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0xDEAD)}) {
        BSTR out = nullptr;
        BSTR error = nullptr;
        EXPECT_EQ(Control(handle, PYRLLD_CC_GET_SUPPORTED, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 1);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(Text(out), Text(expected));
        SysFreeString(out);
        // Without a place for the document the request fails, and even then no error string is
        // set.
        EXPECT_EQ(Control(handle, PYRLLD_CC_GET_SUPPORTED, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error), 0);
        EXPECT_EQ(error, nullptr);
    }
    SysFreeString(expected);
}

TEST(ControlExport, OpenRefusesASmallBufferAndAnOfflineDevice)
{
    BYTE buf[16];
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    // Seven bytes is one short of the eight that a handle takes. The size is set to 0 but the
    // buffer stays as it was.
    size_t size = 7;
    BSTR error = nullptr;
    EXPECT_EQ(Control(nullptr, PYRLLD_CC_OPEN, u"\\\\?\\usb#vid_1234&pid_5678#1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
                      nullptr, nullptr, 0, buf, &size, &error),
              0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(error, nullptr);

    size = sizeof buf;
    EXPECT_EQ(Control(nullptr, PYRLLD_CC_OPEN, u"\\\\?\\usb#vid_1234&pid_5678#1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
                      nullptr, nullptr, 0, buf, &size, &error),
              0);
    EXPECT_EQ(size, 0u);
    // With 16 bytes the buffer is large enough, so the eight bytes of the handle are cleared
    // before the open fails. Byte 8 keeps its 0xAA, so nothing past the handle is written.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[8], 0xAA);
    EXPECT_EQ(error, nullptr);
}

TEST(ControlExport, ArgumentChecksRunInOrderAndLeaveTheObjectFree)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    BYTE buf[4] = {};
    size_t size = 4;
    size_t zero = 0;
    BSTR out = nullptr;
    // Each row leaves out or zeroes something its code needs. The lock has a row with a buffer of
    // length 0, and the status is tried without a buffer, without a size and with a size of 0.
    struct Row {
        DWORD code;
        const WCHAR* xmlIn;
        BSTR* xmlOut;
        const void* bufIn;
        size_t sizeIn;
        void* bufOut;
        size_t* sizeOut;
    } rows[] = {
        {PYRLLD_CC_SET_CURRENT, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {PYRLLD_CC_GET_CURRENT, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
        {PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, buf, 0, nullptr, nullptr},
        {PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, nullptr, &size},
        {PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, buf, nullptr},
        {PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, buf, &zero},
        {PYRLLD_CC_POLL_SENSOR, u"x", nullptr, nullptr, 0, buf, &zero},
    };
    for (const auto& r : rows) {
        BSTR error = nullptr;
        EXPECT_EQ(Control(handle, r.code, r.xmlIn, r.xmlOut, r.bufIn, r.sizeIn, r.bufOut, r.sizeOut, &error), 0);
        EXPECT_EQ(Text(error), ErrorDoc(0x8005, u"An LLD function has received an invalid parameter."))
            << std::hex << r.code;
        SysFreeString(error);
    }
    // The arguments are refused before the request gets to the driver object.
    EXPECT_EQ(fake->calls.load(), 0);
    // Not busy afterwards: a good call goes through.
    BSTR error = nullptr;
    EXPECT_EQ(Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 1);
    // Success produces a document too, with code 0, so the error string has to be freed after good
    // calls as well.
    EXPECT_EQ(Text(error), ErrorDoc(0, u"OK"));
    EXPECT_EQ(fake->lastCode.load(), PYRLLD_CC_GET_CURRENT);
    SysFreeString(error);
    j82test::CloseHandleThroughControl(handle);
}

TEST(ControlExport, FailureFromTheObjectComesBackInItsErrorDocument)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    // The object's code 2 does not become the return value: Control returns 0 and puts the code
    // into the document.
    fake->result = 2;
    BSTR error = nullptr;
    EXPECT_EQ(Control(handle, PYRLLD_CC_CANCEL_OPERATION, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(Text(error), ErrorDoc(2, u"An item is jammed in the scanner."));
    SysFreeString(error);
    j82test::CloseHandleThroughControl(handle);
}

TEST(ControlExport, NonDeviceCodesOutsideTheExportTableAnswerNotImplemented)
{
    BSTR error = nullptr;
    BSTR out = nullptr;
    // Bit 31 clear: only the four export requests are known; the function
    // number alone never selects one.
    EXPECT_EQ(Control(nullptr, 0x20000009u, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 0);
    // 0x20000003 is a request the export answers, but the same low number without the 0x20000000
    // bit is not.
    EXPECT_EQ(Control(nullptr, 0x00000003u, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST(ControlExport, StaleHandlesAreRefusedEvenWhenAnObjectReusesTheAddress)
{
    FakeDriver* fake = nullptr;
    void* first = AddFake(fake);
    ASSERT_EQ(j82test::CloseHandleThroughControl(first), 1);
    FakeDriver* second = nullptr;
    void* again = AddFake(second);
    // The first object is gone by now and its memory may be used again, so a handle must not be
    // just the object's address.
    EXPECT_NE(again, first);
    BSTR error = nullptr;
    BSTR out = nullptr;
    EXPECT_EQ(Control(first, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, nullptr);
    // The stale handle must not lead to the new object.
    EXPECT_EQ(second->calls.load(), 0);
    EXPECT_EQ(j82test::CloseHandleThroughControl(first), 0);
    EXPECT_EQ(j82test::CloseHandleThroughControl(again), 1);
}

TEST(ControlExport, ASecondCallOnABusyHandleFailsAtOnceUnlessForced)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    // From here on, calls into the fake stay inside it until Release.
    fake->Hold();
    std::thread inside([&] {
        BSTR out = nullptr;
        BSTR error = nullptr;
        Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error);
        SysFreeString(error);
    });
    // Without this wait the call below could get the object first, and the thread's call would be
    // the one refused.
    fake->WaitUntilInside();

    BSTR out = nullptr;
    BSTR error = nullptr;
    EXPECT_EQ(Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(j82test::CloseHandleThroughControl(handle), 0);  // the close carries no force bit

    // The forced session code runs beside the call that holds the object.
    DWORD state = 0x8000;
    std::thread forced([&] {
        BSTR e = nullptr;
        EXPECT_EQ(Control(handle, PYRLLD_CC_SESSION_STATE_CHANGED, nullptr, nullptr, &state, sizeof state, nullptr,
                          nullptr, &e),
                  1);
        SysFreeString(e);
    });
    // Waits for two calls inside the fake at once, which proves that the forced one did not queue
    // behind the first.
    fake->WaitUntilInside(2);
    fake->Release();
    inside.join();
    forced.join();
    // Only the held call and the forced one arrived; the refused call and the refused close never
    // reached the fake.
    EXPECT_EQ(fake->calls.load(), 2);
    EXPECT_EQ(j82test::CloseHandleThroughControl(handle), 1);
}

TEST(ControlExport, AClosedObjectLivesUntilAForcedCallOnItEnds)
{
    std::atomic<bool> destroyed{false};
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake, &destroyed);
    fake->Hold();
    DWORD state = 0x8004;
    std::thread forced([&] {
        BSTR e = nullptr;
        Control(handle, PYRLLD_CC_SESSION_STATE_CHANGED, nullptr, nullptr, &state, sizeof state, nullptr, nullptr, &e);
        SysFreeString(e);
    });
    fake->WaitUntilInside();
    // A close that holds the object beside the forced call (as when the
    // forced call arrives during the close) must not destroy it under that call.
    EXPECT_EQ(j82test::CloseHandleThroughControl(handle), 0);
    CScannerLLD* taken = nullptr;
    // The last argument forces the lock, which is how a second user gets the object while the
    // first is still in it.
    ASSERT_EQ(DeviceList().Lock(handle, taken, true), LLD_ERR_OK);
    bool empty = false;
    ASSERT_EQ(DeviceList().Close(taken, empty), LLD_ERR_OK);
    EXPECT_EQ(fake->closes.load(), 1);
    // Closed but not yet destroyed: the forced call is still running in the object's code, and
    // destroying it now would pull the object away under it.
    EXPECT_FALSE(destroyed.load());
    fake->Release();
    forced.join();
    // The end of the forced call drops the last use, and the object goes with it.
    EXPECT_TRUE(destroyed.load());
    BSTR out = nullptr;
    BSTR error = nullptr;
    EXPECT_EQ(Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, nullptr);
}

TEST(ControlExport, LockFailuresWriteTheirLogLines)
{
    j82test::InstalledRecordingLog log;
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 1);
    ResetLLDApiLog();
    BSTR out = nullptr;
    BSTR error = nullptr;
    Control(nullptr, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error);
    // The double space belongs to the text searched for.
    EXPECT_TRUE(log->Contains(u"LockScannerClass failed because pvDevHandle or  g_lst_Devices is empty= NULL"));

    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    fake->Hold();
    std::thread inside([&] {
        BSTR o = nullptr;
        BSTR e = nullptr;
        Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &o, nullptr, 0, nullptr, nullptr, &e);
        SysFreeString(e);
    });
    fake->WaitUntilInside();
    Control(handle, PYRLLD_CC_GET_CURRENT, nullptr, &out, nullptr, 0, nullptr, nullptr, &error);
    EXPECT_TRUE(log->Contains(u"LockScannerClass failed because device is used by other program"));
    fake->Release();
    inside.join();
    // No object exists at this address; the list may only compare the pointer, not follow it.
    EXPECT_EQ(DeviceList().Unlock(reinterpret_cast<CScannerLLD*>(0x10)), LLD_ERR_INVALID_HANDLE);
    EXPECT_TRUE(log->Contains(u"UnlockScannerClass failed because pLLD is not in the g_lst_Devices"));
    j82test::CloseHandleThroughControl(handle);
    // The level outlives this test, so it is set back to 0 for the ones that follow.
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 0);
}

}  // namespace
