/*
 * Provides shared memory on file descriptors and mmap: a named mapping uses a file beside the
 * table, an unnamed one a memfd. Either way the space is reserved at creation and the descriptor
 * ends up in a MappingObject. MapViewOfFile checks rights and range, maps the descriptor and
 * records the view by its base address in one process-wide map, from which UnmapViewOfFile and
 * VirtualQuery work.
 */
#include "platform/sync/file_mappings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/file_space.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/mapping_object.h"
#include "platform/sync/named_objects.h"

namespace platform::sync {

// The object owns its descriptor. Closing it leaves existing mmap regions intact.
MappingObject::~MappingObject() { close(m_fd); }

}  // namespace platform::sync

using namespace platform::sync;

namespace {

// Also a multiple of the usual page sizes, so an offset that passes this test suits mmap too.
constexpr std::uint64_t kAllocationGranularity = 65536;

DWORD ErrorOfErrno(int error)
{
    return error == ENOMEM || error == ENOSPC || error == EFBIG ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED;
}

// The mapped views of the process by their base address.
struct View {
    // Keeps the mapping alive after its handles are closed, until the view is unmapped.
    std::shared_ptr<MappingObject> mapping;
    // The length asked for, not rounded to pages; VirtualQuery does the rounding.
    size_t length;
    // The view's own protection: a read view of a PAGE_READWRITE mapping has PAGE_READONLY here.
    DWORD protect;
};

struct Views {
    // Guards the mapped views by base address; held only to look one up, add or remove it.
    platform::Mutex lock;
    std::map<const void*, View> byBase J82_GUARDED_BY(lock);
};

Views& TheViews()
{
    // Never destroyed, so a static destructor that unmaps a view at exit still finds the lock and
    // the map.
    static auto* views = new Views();  // lives to process end
    return *views;
}

DWORD MakeMappingFile(const std::string& path, std::uint64_t size)
{
    // O_TRUNC drops bytes left in a file of the same path, so the new mapping starts as zeros.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return ErrorOfErrno(errno);
    // Backed up front: a view's first touch of a page the file system could
    // not give would fault the process.
    const DWORD error = ReserveFileSpace(fd, size);
    // Gives back whatever part of the space was reserved before the failure.
    if (error != 0 && ftruncate(fd, 0) != 0) {
        // The error stands; the next creation truncates the file again.
    }
    close(fd);
    return error;
}

NamedRequest MappingRequest(LPCWSTR name, bool create, DWORD desiredAccess, DWORD protect, std::uint64_t size)
{
    NamedRequest request;
    request.type = layout::ObjectType::Mapping;
    request.rights = &kMappingRights;
    request.name = name;
    request.create = create;
    request.desiredAccess = desiredAccess;
    // Size and protection go into the shared record, where makeStandIn reads them, so whoever
    // opens the name gets the creator's values and not its own.
    request.initialise = [protect, size](NamedTable& table, layout::Object& object) -> DWORD {
        object.protection = protect;
        object.size = size;
        return MakeMappingFile(table.MappingFileOf(object.serial), size);
    };
    request.makeStandIn = [](const std::shared_ptr<NamedTable>& table,
                             layout::Object& object) -> std::shared_ptr<KernelObject> {
        const int fd = open(table->MappingFileOf(object.serial).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return nullptr;
        // Nothing owns the descriptor until the MappingObject exists, and either allocation may
        // throw.
        try {
            return std::make_shared<MappingObject>(fd, object.size, object.protection == PAGE_READWRITE,
                                                   std::make_unique<NamedHold>(table, object));
        } catch (...) {
            close(fd);
            throw;
        }
    };
    return request;
}

HANDLE LocalMapping(DWORD protect, std::uint64_t size)
{
    const int fd = memfd_create("j82-mapping", MFD_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorOfErrno(errno));
        return nullptr;
    }
    // Memory that cannot be had is refused here, not at a view's first touch.
    if (const DWORD error = ReserveFileSpace(fd, size); error != 0) {
        // A memfd lives in memory, so a full disk would mislead the caller.
        SetLastError(error == ERROR_DISK_FULL ? ERROR_NOT_ENOUGH_MEMORY : error);
        close(fd);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<MappingObject>(fd, size, protect == PAGE_READWRITE, nullptr),
                        SECTION_ALL_ACCESS);
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // Drops the section flags: SEC_COMMIT with PAGE_READWRITE is 0x08000004 and leaves 0x04.
    const DWORD pageProtection = protect & 0xFF;
    const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if ((pageProtection != PAGE_READONLY && pageProtection != PAGE_READWRITE) || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name == nullptr || name[0] == 0) return LocalMapping(pageProtection, size);
    return NamedObjectHandle(MappingRequest(name, true, SECTION_ALL_ACCESS, pageProtection, size), attributes);
}

HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name)
{
    return NamedObjectHandle(MappingRequest(name, false, desiredAccess, 0, 0));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap)
{
    DWORD handleAccess = 0;
    auto object = ObjectAs<MappingObject>(mapping, &handleAccess);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Compared whole, not as a bit: FILE_MAP_ALL_ACCESS contains 0x0001 too, and a bit test would
    // make its views private copies.
    const bool copy = desiredAccess == FILE_MAP_COPY;
    const bool write = !copy && (desiredAccess & SECTION_MAP_WRITE) != 0;
    const bool read = copy || write || (desiredAccess & SECTION_MAP_READ) != 0;
    if (!read) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A copy needs only the read right, since its writes never reach the mapping.
    const DWORD needed = write ? SECTION_MAP_WRITE : SECTION_MAP_READ;
    if ((handleAccess & needed) != needed || (write && !object->Writable())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow of
    // offset plus length. With a size of 100000 and an offset of 65536, 34464 bytes remain: asking
    // for 34465 fails, and asking for 0 maps all 34464.
    if (offset >= object->Size() || numberOfBytesToMap > object->Size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = numberOfBytesToMap != 0 ? numberOfBytesToMap : static_cast<size_t>(object->Size() - offset);
    const int protection = write || copy ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base =
        mmap(nullptr, length, protection, copy ? MAP_PRIVATE : MAP_SHARED, object->Fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Views& views = TheViews();
    platform::MutexLock lock(views.lock);
    views.byBase[base] = View{std::move(object), length, write || copy ? PAGE_READWRITE : PAGE_READONLY};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    // Declared before the lock, so it is destroyed after it; dropping the last reference closes
    // the descriptor and ends any NamedHold.
    std::shared_ptr<MappingObject> released;  // let go outside the lock
    Views& views = TheViews();
    platform::MutexLock lock(views.lock);
    auto it = views.byBase.find(baseAddress);
    if (it == views.byBase.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    // Unmapping and erasing share one hold of the lock. Once munmap returns, another thread's mmap
    // may get the same address; its record has to wait for the lock, so the erase below cannot
    // remove it.
    munmap(const_cast<void*>(baseAddress), it->second.length);
    released = std::move(it->second.mapping);
    views.byBase.erase(it);
    return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length)
{
    if (buffer == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) {
        SetLastError(ERROR_BAD_LENGTH);
        return 0;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    Views& views = TheViews();
    platform::MutexLock lock(views.lock);
    // Finds the first view above the address; the one before it has the greatest base not above
    // the address and is the only one that can contain it.
    auto it = views.byBase.upper_bound(address);
    if (it != views.byBase.begin()) {
        --it;
        const auto base = reinterpret_cast<std::uintptr_t>(it->first);
        // With 4096-byte pages a length of 5000 rounds up to 8192. An address 5000 bytes into that
        // view then gives a region that starts at base + 4096 and is 4096 bytes long.
        const std::uintptr_t end = base + (it->second.length + page - 1) / page * page;
        if (at >= base && at < end) {
            const std::uintptr_t regionStart = at / page * page;
            buffer->BaseAddress = reinterpret_cast<PVOID>(regionStart);
            buffer->AllocationBase = const_cast<void*>(it->first);
            buffer->AllocationProtect = it->second.protect;
            buffer->RegionSize = end - regionStart;
            buffer->State = MEM_COMMIT;
            buffer->Protect = it->second.protect;
            buffer->Type = MEM_MAPPED;
            return sizeof(MEMORY_BASIC_INFORMATION);
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}
