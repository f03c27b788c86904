// File mappings backed by the page file, in one process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

// Checks file mappings that have no file behind them: sharing between views, refused requests,
// lifetime, handle comparison and region queries. Each test creates its own mappings, maps views,
// compares bytes or last errors, and then unmaps and closes what it made. That cleanup matters
// across tests, because one of them counts the backing files in the system root and expects to
// find just its own. Sizes and offsets are built from 65536, the granularity of view offsets, and
// kSize adds 100 bytes so that the end falls inside a page.
constexpr DWORD kSize = 3 * 65536 + 100;

TEST(FileMappings, ViewsOfOneMappingShareTheirBytes)
{
    // Runs the same checks unnamed and named. The cast gives both list elements one pointer type,
    // which the braced list needs for its type to be deduced.
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"Global\\J82Shared"}) {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, kSize, name);
        ASSERT_NE(mapping, nullptr);
        auto* whole = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        // A length of 0 maps from the offset to the mapping's end. Offset 131072 leaves 65636
        // bytes, so tail[65536 + 99] is the same byte as whole[196707], the last one.
        auto* tail = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 0));
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(whole[kSize - 1], 0);  // starts as zeros
        whole[2 * 65536] = 0x5A;
        whole[kSize - 1] = 0xA5;
        EXPECT_EQ(tail[0], 0x5A);
        EXPECT_EQ(tail[65536 + 99], 0xA5);

        // A private copy sees the bytes but keeps its own writes.
        auto* copy = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy[kSize - 1], 0xA5);
        copy[0] = 1;
        // The write to copy[0] went to a private page, so the shared byte still holds its initial
        // zero.
        EXPECT_EQ(whole[0], 0);

        EXPECT_TRUE(UnmapViewOfFile(copy));
        EXPECT_TRUE(UnmapViewOfFile(tail));
        EXPECT_TRUE(UnmapViewOfFile(whole));
        // The address stopped being a view with the call before, so a second unmap must fail and
        // not count as a harmless repeat.
        EXPECT_FALSE(UnmapViewOfFile(whole));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
        EXPECT_TRUE(CloseHandle(mapping));
    }
}

TEST(FileMappings, BadRequestsFailWithTheWindowsErrors)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, u"J82Checked");
    HANDLE readOnly = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    // Opened by name with read access only, though the mapping itself is writable. The table below
    // uses it to tell the handle's rights from the page protection.
    HANDLE readHandle = OpenFileMappingW(FILE_MAP_READ, FALSE, u"J82Checked");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(readOnly, nullptr);
    ASSERT_NE(readHandle, nullptr);

    struct ViewCase {
        const char* what;
        HANDLE mapping;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error;  // 0: maps
    };
    // Each row breaks one rule or sits just inside it. From offset 65536, kSize leaves 131172
    // bytes: asking for exactly that many maps, one more is refused. Offset 4 * 65536 is properly
    // aligned, so it fails for lying beyond the end and not for its alignment.
    const ViewCase views[] = {
        {"read of the read-only mapping", readOnly, FILE_MAP_READ, 0, 0, 0},
        {"write of the read-only mapping", readOnly, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"write through a read handle", readHandle, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"read through a read handle", readHandle, FILE_MAP_READ, 0, 16, 0},
        {"offset off the granularity", mapping, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"to the last byte", mapping, FILE_MAP_READ, 65536, kSize - 65536, 0},
        {"past the end", mapping, FILE_MAP_READ, 65536, kSize - 65536 + 1, ERROR_ACCESS_DENIED},
        {"offset past the end", mapping, FILE_MAP_READ, 4 * 65536, 0, ERROR_ACCESS_DENIED},
        {"no access", mapping, 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"not a mapping", event, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
    };
    for (const ViewCase& c : views) {
        // Clears the last error so that a value left by the previous row cannot pass for this
        // row's result.
        SetLastError(0);
        void* view = MapViewOfFile(c.mapping, c.access, 0, c.offset, c.bytes);
        EXPECT_EQ(view != nullptr, c.error == 0) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        if (view != nullptr) UnmapViewOfFile(view);
    }

    struct CreateCase {
        const char* what;
        HANDLE file;
        DWORD protect;
        DWORD size;
        DWORD error;
    };
    const CreateCase creates[] = {
        {"a file", event, PAGE_READWRITE, 16, ERROR_NOT_SUPPORTED},
        {"no size", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
    };
    for (const CreateCase& c : creates) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.size, nullptr), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    for (HANDLE h : {mapping, readOnly, readHandle, event}) CloseHandle(h);
}

TEST(FileMappings, AViewKeepsANamedMappingAliveAfterItsHandlesClose)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"Global\\J82Viewed");
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "kept");
    // From here the view alone keeps the object, its name and its bytes alive.
    ASSERT_TRUE(CloseHandle(mapping));

    HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\J82Viewed");
    ASSERT_NE(again, nullptr);
    auto* seen = static_cast<const char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, "kept");
    UnmapViewOfFile(seen);
    CloseHandle(again);

    const std::string folder = platform::SystemRoot() + "/named-objects";
    // Counts the directory entries whose names start with "mapping-"; rfind with position 0
    // matches at the start only. The folder is shared by the root's named objects, so a named
    // mapping left open elsewhere would upset the counts below.
    auto mappingFiles = [&folder] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("mapping-", 0) == 0) ++n;
        }
        return n;
    };
    EXPECT_EQ(mappingFiles(), 1);
    // Releases the last hold on the object. The name must then be gone and its backing file
    // removed, which the next three checks confirm.
    ASSERT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\J82Viewed"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(mappingFiles(), 0);
}

// Two handles of one named object compare equal, whichever call opened
// them; handles of different objects, and closed ones, do not.
TEST(FileMappings, CompareObjectHandlesTellsOneObjectFromAnother)
{
    HANDLE made = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"Global\\J82Compared");
    ASSERT_NE(made, nullptr);
    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Global\\J82Compared");
    // The name exists already, so this returns a second handle to the object behind made, not a
    // new object.
    HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"Global\\J82Compared");
    HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"Global\\J82Other");
    HANDLE unnamed = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
    ASSERT_TRUE(opened != nullptr && again != nullptr && other != nullptr && unnamed != nullptr);
    EXPECT_TRUE(CompareObjectHandles(made, opened));
    EXPECT_TRUE(CompareObjectHandles(opened, again));
    EXPECT_TRUE(CompareObjectHandles(unnamed, unnamed));
    EXPECT_FALSE(CompareObjectHandles(made, other));
    EXPECT_FALSE(CompareObjectHandles(made, unnamed));
    EXPECT_FALSE(CompareObjectHandles(made, nullptr));
    ASSERT_TRUE(CloseHandle(opened));
    // The object is still open through made and again, yet a closed handle no longer stands for
    // it.
    EXPECT_FALSE(CompareObjectHandles(made, opened));
    for (HANDLE h : {made, again, other, unnamed}) CloseHandle(h);
}

TEST(FileMappings, VirtualQueryAnswersTheViewsRegionInWholePages)
{
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536 + 100, u"J82Queried");
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 65536, 0));
    ASSERT_NE(view, nullptr);
    const SIZE_T page = 4096;
    // Rounds the view's length up to whole pages: 131172 bytes need 33 pages, which gives 135168.
    const SIZE_T viewPages = (2 * 65536 + 100 + page - 1) / page * page;
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(view, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.BaseAddress, view);
    EXPECT_EQ(info.AllocationBase, view);
    EXPECT_EQ(info.RegionSize, viewPages);
    EXPECT_EQ(info.State, MEM_COMMIT);
    EXPECT_EQ(info.Type, MEM_MAPPED);
    EXPECT_EQ(info.Protect, PAGE_READWRITE);
    // From an address inside: its page to the view's end.
    ASSERT_EQ(VirtualQuery(view + page + 7, &info, sizeof info), sizeof info);
    // The address lies 7 bytes into the second page, so the base is rounded down to that page and
    // the region shrinks by one page to 131072 bytes.
    EXPECT_EQ(info.BaseAddress, view + page);
    EXPECT_EQ(info.RegionSize, viewPages - page);
    // Past the view, outside every view, or a short buffer.
    EXPECT_EQ(VirtualQuery(view + viewPages, &info, sizeof info), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    int local = 0;
    EXPECT_EQ(VirtualQuery(&local, &info, sizeof info), 0u);
    // One byte too few for the structure is refused outright, with no partial answer.
    EXPECT_EQ(VirtualQuery(view, &info, sizeof info - 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    ASSERT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(VirtualQuery(view, &info, sizeof info), 0u);
    CloseHandle(mapping);
}

}  // namespace
