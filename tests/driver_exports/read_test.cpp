/*
 * Drives the exported Read against a FakeDriver placed in the process's device list. A call is
 * first checked for bad arguments, then goes to the object found for the handle, and its outcome
 * decides which metadata the caller gets back. The tests follow the ownership of the metadata
 * string through refusal, failure and success, and then the lines written to the log. AddFake
 * gives the object to the list, so the fake pointer is borrowed and the handle is closed at the
 * end of each test.
 */
#include <gtest/gtest.h>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "tests/common/recording_log.h"
#include "tests/driver_exports/fake_driver.h"

namespace {

using j82test::AddFake;
using j82test::FakeDriver;

// A refused argument leaves the caller's metadata pointer as it was, unlike a failure inside the
// driver object, which puts an error document there.
TEST(ReadExport, ArgumentChecksFailWithoutTouchingTheMetadata)
{
    j82test::InstalledRecordingLog log;
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 1);
    ResetLLDApiLog();
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    BYTE buf[16];
    size_t size = sizeof buf;
    size_t zero = 0;
    DWORD boundary = 0;
    BSTR callers = SysAllocString(u"caller's");
    struct Row {
        void* handle;
        BYTE* buffer;
        size_t* size;
        DWORD* boundary;
        const char16_t* line;
    } rows[] = {
        {nullptr, buf, &size, &boundary, u"Read failed because pvDevHandle = NULL"},
        {handle, nullptr, &size, &boundary, u"Read failed because pbyBufferOut = NULL"},
        {handle, buf, nullptr, &boundary, u"Read failed because pstActualSizeOut = NULL"},
        {handle, buf, &zero, &boundary, u"Read failed because bufSize = 0"},
        {handle, buf, &size, nullptr, u"Read failed because pdwBoundary = NULL"},
        {reinterpret_cast<void*>(0xBEEF), buf, &size, &boundary, u"Read failed because pLLD = NULL"},
    };
    for (const auto& r : rows) {
        BSTR meta = callers;
        EXPECT_EQ(Read(r.handle, r.buffer, r.size, &meta, r.boundary), 0);
        EXPECT_EQ(meta, callers);
        EXPECT_TRUE(log->Contains(r.line)) << platform::Utf16ToUtf8(r.line);
    }
    // A null metadata pointer needs its own call, since the loop passes the address of a real
    // variable in each row.
    EXPECT_EQ(Read(handle, buf, &size, nullptr, &boundary), 0);
    EXPECT_TRUE(log->Contains(u"Read failed because pstrMetaOut = NULL"));
    // The fake counts each Read it receives, so zero shows that the refusals happened before the
    // object was called.
    EXPECT_EQ(fake->calls.load(), 0);
    SysFreeString(callers);
    j82test::CloseHandleThroughControl(handle);
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 0);
}

TEST(ReadExport, AFailedChunkReplacesOnlyItsOwnMetadataWithTheErrorDocument)
{
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    BYTE buf[16];
    size_t size = sizeof buf;
    DWORD boundary = 0;

    // The object stored a chunk document and then failed: that document is
    // freed and the error document takes its place.
    fake->readMeta = u"<Result>chunk</Result>";
    // The error document prints the code in decimal: 0x8001 is 32769.
    fake->result = 0x8001;
    BSTR meta = nullptr;
    EXPECT_EQ(Read(handle, buf, &size, &meta, &boundary), 0);
    EXPECT_EQ(std::u16string(meta),
              u"<Result><ErrorCode>32769</ErrorCode><Description>The scanner did not respond within a specified time "
              u"period.</Description></Result>");
    SysFreeString(meta);

    // What the caller left there is not the library's to free.
    fake->readMeta.clear();
    // With readMeta empty the fake does not store a document, so the pointer still holds the
    // caller's string when the call fails. Read must overwrite the pointer without freeing that
    // string, which is why both strings are valid and freed here.
    BSTR callers = SysAllocString(u"caller's");
    meta = callers;
    EXPECT_EQ(Read(handle, buf, &size, &meta, &boundary), 0);
    EXPECT_NE(meta, callers);
    EXPECT_EQ(std::u16string(callers), u"caller's");
    SysFreeString(meta);
    SysFreeString(callers);

    // On success the fake's own document and its boundary of 1 reach the caller unchanged.
    fake->result = 0;
    fake->readMeta = u"<Result/>";
    meta = nullptr;
    EXPECT_EQ(Read(handle, buf, &size, &meta, &boundary), 1);
    EXPECT_EQ(std::u16string(meta), u"<Result/>");
    EXPECT_EQ(boundary, 1u);
    SysFreeString(meta);
    j82test::CloseHandleThroughControl(handle);
}

TEST(ReadExport, IsTracedWithItsArgumentsAndOutputs)
{
    j82test::InstalledRecordingLog log;
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 4);
    j82test::RecordingLog::SetLevel(u"J82 LLD API.Data", 4);
    ResetLLDApiLog();
    FakeDriver* fake = nullptr;
    void* handle = AddFake(fake);
    fake->readMeta = u"<M/>";
    // The fake writes neither buffer nor size, so the 9 and the 4 in the closing trace line are
    // the values set here.
    BYTE buf[4] = {9, 0, 0, 0};
    size_t size = sizeof buf;
    DWORD boundary = 0;
    BSTR meta = nullptr;
    EXPECT_EQ(Read(handle, buf, &size, &meta, &boundary), 1);
    SysFreeString(meta);
    const auto feature = log->Texts(u"J82 LLD API");
    ASSERT_FALSE(feature.empty());
    EXPECT_EQ(feature.front(), u"Read Entered.");
    EXPECT_EQ(feature.back(), u"Read Exited: (0x       0)");
    const auto data = log->Texts(u"J82 LLD API.Data");
    ASSERT_GE(data.size(), 2u);
    // Compares the start of the line alone, because the handle's value differs from run to run.
    EXPECT_EQ(data.front().rfind(u"Read: pvDevHandle = 0x", 0), 0u);
    EXPECT_EQ(data.back(),
              u"Read: *pbyBufferOut = 9, *pstActualSizeOut = 4, *pstrMetaOut = \r\n<M/>\r\n, *pdwBoundary = 1");
    j82test::CloseHandleThroughControl(handle);
    // Levels are set on the RecordingLog class, not on this test's log, so they are put back for
    // the tests that follow.
    j82test::RecordingLog::SetLevel(u"J82 LLD API", 0);
    j82test::RecordingLog::SetLevel(u"J82 LLD API.Data", 0);
}

}  // namespace
