// The system's message texts: FormatMessage from the system's table, and the
// text a tool shows a person for an error number or an HRESULT.
#include <gtest/gtest.h>

#include "platform/base/system_messages.h"
#include "platform/windows.h"

namespace {

TEST(SystemMessages, ACodeIsDescribedByItsTextAndItsNumber)
{
    struct Case {
        DWORD code;
        const char* described;
    };
    const Case cases[] = {
        {ERROR_DISK_FULL, "There is not enough space on the disk (error 112)"},
        // An HRESULT of the Win32 facility has its error number's text.
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_DISK_FULL)), "There is not enough space on the disk (0x80070070)"},
        {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure (0x8000FFFF)"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered (0x80040154)"},
        {ERROR_BUSY, "The requested resource is in use (error 170)"},
        // No text: the number alone.
        {0x80041234u, "0x80041234"},
        {4242, "error 4242"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::DescribeSystemCode(c.code), c.described) << c.code;
}

TEST(SystemMessages, FormatMessageWritesTheTextWithItsLineEndOrSaysWhyNot)
{
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    WCHAR buffer[128] = {};
    const std::u16string expected = u"Catastrophic failure\r\n";
    EXPECT_EQ(FormatMessageW(kFlags, nullptr, static_cast<DWORD>(E_UNEXPECTED), 0, buffer, 128, nullptr),
              expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);

    // One character short of the text and its terminating zero.
    EXPECT_EQ(FormatMessageW(kFlags, nullptr, static_cast<DWORD>(E_UNEXPECTED), 0, buffer,
                             static_cast<DWORD>(expected.size()), nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageW(kFlags, nullptr, 0x80041234u, 0, buffer, 128, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_DISK_FULL, 0, buffer, 128, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    WCHAR* allocated = nullptr;
    const DWORD length = FormatMessageW(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_DISK_FULL, 0,
                                        reinterpret_cast<WCHAR*>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::u16string(allocated, length), u"There is not enough space on the disk.\r\n");
    LocalFree(allocated);
}

}  // namespace
