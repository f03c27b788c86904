// Named objects under a system root whose file system is full: the table of
// names and a mapping's file get their space when they are made, so what
// does not fit is refused with ERROR_DISK_FULL and nothing faults later.
// Each case runs in a child process with a small file system of its own
// mounted over a folder of the test's system root (a mount namespace; the
// case is skipped where the machine does not allow one).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/system_root.h"
#include "platform/sync/named_table_layout.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/small_file_system.h"

namespace {

constexpr int kNoNamespace = j82test::kNoMountNamespace;
constexpr std::size_t kTableBytes = sizeof(platform::sync::layout::Table);

// Runs `body` in a child whose system root is a fresh file system of
// `bytes` bytes; the child's exit status (0: every check held).
int InSmallFileSystem(std::size_t bytes, const std::function<int()>& body)
{
    const std::string folder = platform::SystemRoot() + "/small";
    mkdir(folder.c_str(), 0700);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!j82test::MountSmallFileSystem(folder, bytes)) _exit(kNoNamespace);
        setenv("J82_SYSROOT", folder.c_str(), 1);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child ended on signal " << WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

#define CHILD_CHECK(condition)                                                          \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: %s failed\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                   \
        }                                                                               \
    } while (false)

TEST(FullDisk, ANameTableThatDoesNotFitIsRefusedWithDiskFull)
{
    const int status = InSmallFileSystem(kTableBytes / 2, [] {
        CHILD_CHECK(CreateEventW(nullptr, TRUE, FALSE, u"Global\\J82Full") == nullptr);
        CHILD_CHECK(GetLastError() == ERROR_DISK_FULL);
        CHILD_CHECK(CreateSemaphoreW(nullptr, 1, 1, u"Global\\J82FullToo") == nullptr);
        CHILD_CHECK(GetLastError() == ERROR_DISK_FULL);
        // Unnamed objects need no table.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CHILD_CHECK(event != nullptr);
        CloseHandle(event);
        return 0;
    });
    if (status == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

TEST(FullDisk, ANamedMappingThatDoesNotFitIsRefusedAndOneThatFitsIsWholeToTheLastByte)
{
    constexpr DWORD kFits = 64 * 1024;
    const int status = InSmallFileSystem(kTableBytes + 256 * 1024, [] {
        CHILD_CHECK(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4 * 1024 * 1024,
                                       u"Global\\J82TooLarge") == nullptr);
        CHILD_CHECK(GetLastError() == ERROR_DISK_FULL);
        HANDLE mapping =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kFits, u"Global\\J82Fits");
        CHILD_CHECK(mapping != nullptr);
        auto* bytes = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        CHILD_CHECK(bytes != nullptr);
        std::memset(bytes, 0x5A, kFits);
        CHILD_CHECK(bytes[kFits - 1] == 0x5A);
        // The refused mapping left no file behind that takes the space.
        HANDLE again =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kFits, u"Global\\J82FitsToo");
        CHILD_CHECK(again != nullptr);
        CloseHandle(again);
        UnmapViewOfFile(bytes);
        CloseHandle(mapping);
        return 0;
    });
    if (status == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

}  // namespace
