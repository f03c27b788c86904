/*
 * Checks the named shared-memory buffers through their COM interfaces: size rounding, mapped
 * views, lookup by name, and sharing both inside one process and with a helper process. The
 * fixture holds the server that the objects come from, and a test then names an object with
 * Create, Open or OpenOrCreate and reaches its bytes through views from Map. Separate objects
 * opened under one name reach the same bytes, so data written through one is checked through
 * another, and the object that holds a name must stay open while others look it up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/rasterbuffers/helper_process.h"

namespace {

using j82test::Make;

class VBuffer : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against an unregistered
    // server.
    void SetUp() override { ASSERT_EQ(m_server.Registered(), S_OK); }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. The result is null
    // only when the object could not be made; a failed Create is recorded as a failure but still
    // returns the object.
    CComPtr<IVBufferName> Created(LONGLONG size, const char16_t* name)
    {
        auto buffer = Make<IVBufferName>(CLSID_VBuffer);
        EXPECT_TRUE(buffer);
        if (!buffer) return {};
        CComBSTR wide(name);
        EXPECT_EQ(buffer->Create(size, wide), S_OK);
        return buffer;
    }

    j82test::RasterBuffersServer m_server;
};

TEST_F(VBuffer, CreatedBufferHasItsNameAndWholePagesAndSharesItsBytesWithEveryOpener)
{
    auto buffer = Created(100000, u"Raster");
    ASSERT_TRUE(buffer);
    EXPECT_EQ(j82test::NameOf(buffer), "Raster");
    CComBSTR name;
    ASSERT_EQ(buffer->GetBufferName(&name), S_OK);
    EXPECT_EQ(std::u16string(name.m_str), u"Raster");
    LONGLONG size = 0;
    ASSERT_EQ(buffer->GetSize(&size), S_OK);
    // 100000 / 4096 is 24.4, rounded up to 25 pages of 4096 bytes.
    EXPECT_EQ(size, 102400);  // 25 pages
    EXPECT_EQ(buffer->IsOpen(), S_OK);

    // A view at an offset that is no multiple of 64 KiB.
    BYTE* written = nullptr;
    ASSERT_EQ(buffer->Map(70000, 6, &written), S_OK);
    std::memcpy(written, "shared", 6);

    // Another VBuffer opened by the name, and the mapping itself.
    auto opened = Make<IVBuffer>(CLSID_VBuffer);
    ASSERT_EQ(opened->Open(CComBSTR(u"Raster")), S_OK);
    ASSERT_EQ(opened->GetSize(&size), S_OK);
    EXPECT_EQ(size, 102400);
    BYTE* seen = nullptr;
    // This view starts two bytes before the written ones (69998 + 2 = 70000), so the text is found
    // at seen + 2.
    ASSERT_EQ(opened->Map(69998, 10, &seen), S_OK);
    EXPECT_EQ(std::memcmp(seen + 2, "shared", 6), 0);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Raster");
    ASSERT_NE(mapping, nullptr);
    // MapViewOfFile itself takes only offsets on the 64 KiB allocation granularity, so the view
    // starts at 65536 and the text lies 70000 - 65536 = 4464 bytes into it. Length 0 maps up to
    // the end.
    auto* raw = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::memcmp(raw + 70000 - 65536, "shared", 6), 0);
    UnmapViewOfFile(raw);
    CloseHandle(mapping);

    LONG views = 0;
    ASSERT_EQ(buffer->GetMappedViewCount(&views), S_OK);
    // The count belongs to the object: the view held by the other opener is not in it.
    EXPECT_EQ(views, 1);
    // A view outlives the buffer's closing, as a view of a mapping does.
    EXPECT_EQ(buffer->Close(), S_OK);
    EXPECT_EQ(buffer->IsOpen(), S_FALSE);
    EXPECT_EQ(std::memcmp(written, "shared", 6), 0);
    EXPECT_EQ(buffer->Unmap(written), S_OK);
    // The first Unmap gave the address up, so the same pointer is no longer a view of this buffer.
    EXPECT_EQ(buffer->Unmap(written), E_INVALIDARG);
    EXPECT_EQ(opened->Unmap(seen), S_OK);
}

TEST_F(VBuffer, MapRefusesWhatLiesOutsideTheBuffer)
{
    auto buffer = Created(8192, u"Bounds");
    ASSERT_TRUE(buffer);
    struct Case {
        LONGLONG offset;
        LONGLONG length;
        HRESULT expected;
    };
    // Length 0 means up to the end of the buffer. 8000 + 193 = 8193 is one byte too far, and the
    // last pair would wrap to -2 if offset and length were simply added in 64 bits.
    const Case cases[] = {
        {0, 0, S_OK},
        {0, 8192, S_OK},
        {8191, 1, S_OK},
        {4000, 0, S_OK},
        {0, 8193, E_INVALIDARG},
        {8192, 1, E_INVALIDARG},
        {8000, 193, E_INVALIDARG},
        {-1, 10, E_INVALIDARG},
        {10, -1, E_INVALIDARG},
        {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + ", " + std::to_string(c.length));
        // Starts as a non-null value, so that the null check below proves that a refused Map
        // clears the pointer.
        BYTE* view = reinterpret_cast<BYTE*>(1);
        EXPECT_EQ(buffer->Map(c.offset, c.length, &view), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(view, nullptr);
            view[0] = 1;
            // Touches the last byte of the view. For offset 4000 and length 0 the index is 8192 -
            // 4000 - 1 = 4191, which is byte 8191 of the buffer.
            view[(c.length != 0 ? c.length : 8192 - c.offset) - 1] = 1;
            EXPECT_EQ(buffer->Unmap(view), S_OK);
        } else {
            EXPECT_EQ(view, nullptr);
        }
    }
    auto unopened = Make<IVBuffer>(CLSID_VBuffer);
    BYTE* view = nullptr;
    EXPECT_EQ(unopened->Map(0, 1, &view), E_UNEXPECTED);
    // The missing out pointer is reported ahead of the buffer not being open.
    EXPECT_EQ(unopened->Map(0, 1, nullptr), E_POINTER);
}

TEST_F(VBuffer, NamesAreSharedOpenedWhenTheyExistAndMadeUpWhenMissing)
{
    auto first = Created(4096, u"Taken");
    ASSERT_TRUE(first);
    auto second = Make<IVBufferName>(CLSID_VBuffer);
    // 4097 bytes need a second page, while the existing buffer has one. The refusal must leave the
    // object closed and usable, as the next calls show.
    EXPECT_EQ(second->Create(4097, CComBSTR(u"Taken")), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
        << "the buffer of that name is smaller than asked";
    EXPECT_EQ(second->IsOpen(), S_FALSE);
    ASSERT_EQ(second->Create(100, CComBSTR(u"Taken")), S_OK) << "shared, as the mapping is";
    LONGLONG shared = 0;
    ASSERT_EQ(second->GetSize(&shared), S_OK);
    EXPECT_EQ(shared, 4096);
    BYTE* mine = nullptr;
    BYTE* theirs = nullptr;
    ASSERT_EQ(first->Map(0, 1, &mine), S_OK);
    ASSERT_EQ(second->Map(0, 1, &theirs), S_OK);
    *mine = 42;
    EXPECT_EQ(*theirs, 42);
    first->Unmap(mine);
    second->Unmap(theirs);
    ASSERT_EQ(second->Close(), S_OK);
    EXPECT_EQ(second->Open(CComBSTR(u"Missing")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(second->Open(nullptr), E_INVALIDARG);
    EXPECT_EQ(second->Create(0, nullptr), E_INVALIDARG);
    // Finds the existing buffer, because the first object still holds the name open.
    EXPECT_EQ(second->OpenOrCreate(4096, CComBSTR(u"Taken")), S_OK);
    auto third = Make<IVBufferName>(CLSID_VBuffer);
    EXPECT_EQ(third->OpenOrCreate(10, CComBSTR(u"Fresh")), S_OK);
    LONGLONG size = 0;
    ASSERT_EQ(third->GetSize(&size), S_OK);
    EXPECT_EQ(size, 4096);

    // A null name and an empty one both ask for a made-up name, and two such names must differ.
    auto unnamed = Created(1, nullptr);
    auto other = Created(1, u"");
    ASSERT_TRUE(unnamed && other);
    const std::string a = j82test::NameOf(unnamed);
    const std::string b = j82test::NameOf(other);
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, b);
    auto byMadeName = Make<IVBuffer>(CLSID_VBuffer);
    EXPECT_EQ(byMadeName->Open(CComBSTR(platform::Widen(a))), S_OK);
}

// A buffer is current under its name while it is open, for its creator
// and for every opener; a closed buffer is not.
TEST_F(VBuffer, ABufferIsCurrentUnderItsNameWhileItIsOpen)
{
    auto made = Created(4096, u"Current");
    auto opened = Make<IVBufferName>(CLSID_VBuffer);
    ASSERT_TRUE(made && opened);
    ASSERT_EQ(opened->Open(CComBSTR(u"Current")), S_OK);
    EXPECT_EQ(made->IsCurrentUnderName(), S_OK);
    EXPECT_EQ(opened->IsCurrentUnderName(), S_OK);
    auto unnamed = Created(1, nullptr);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->IsCurrentUnderName(), S_OK) << "a made-up name is a name too";
    ASSERT_EQ(opened->Close(), S_OK);
    // The name itself still exists, held by its creator, so the answer depends on this object
    // being open and not just on the name.
    EXPECT_EQ(opened->IsCurrentUnderName(), S_FALSE);
    EXPECT_EQ(made->IsCurrentUnderName(), S_OK);
    auto never = Make<IVBufferName>(CLSID_VBuffer);
    EXPECT_EQ(never->IsCurrentUnderName(), S_FALSE);
}

TEST_F(VBuffer, ABufferWrittenInOneProcessIsReadByNameInAnother)
{
    auto buffer = Created(3 * 65536, u"Global\\J82CrossProcess");
    ASSERT_TRUE(buffer);
    BYTE* view = nullptr;
    ASSERT_EQ(buffer->Map(65536 + 100, 32, &view), S_OK);
    // 14 bytes are the 13 letters and the terminating null.
    std::memcpy(view, "from-the-test", 14);
    // The last letter is wrong on purpose: the failing exit code proves that the success expected
    // below rests on a real comparison. 65636 is 65536 + 100, the offset of the view written
    // above.
    EXPECT_EQ(j82test::RunHelper("read-buffer Global\\J82CrossProcess 65636 from-the-tesX 131080 reply"), 13u)
        << "the helper compares what it reads";
    ASSERT_EQ(j82test::RunHelper("read-buffer Global\\J82CrossProcess 65636 from-the-test 131080 from-the-helper"), 0u);
    BYTE* reply = nullptr;
    // 16 bytes hold the 15 letters of the reply and a null.
    ASSERT_EQ(buffer->Map(131080, 16, &reply), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply), "from-the-helper");
    buffer->Unmap(reply);
    buffer->Unmap(view);
}

}  // namespace
