#include "platform/sync/handle_table.h"
#include "platform/base/mutex.h"

#include <unordered_map>

namespace platform::sync {

namespace {

struct Entry {
    std::shared_ptr<KernelObject> object;
    DWORD access;
};

struct Table {
    // Guards the handle table and the next handle; held only to look a handle up, add or remove it.
    platform::Mutex lock;
    std::unordered_map<ULONG_PTR, Entry> objects J82_GUARDED_BY(lock);
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x1000;
};

Table& TheTable()
{
    static auto* table = new Table();  // lives to process end
    return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object, DWORD access)
{
    Table& t = TheTable();
    platform::MutexLock lock(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, Entry{std::move(object), access});
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle, DWORD* access)
{
    Table& t = TheTable();
    platform::MutexLock lock(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) return nullptr;
    if (access != nullptr) *access = it->second.access;
    return it->second.object;
}

bool RemoveHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> released;  // dropped outside the lock
    Table& t = TheTable();
    platform::MutexLock lock(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end()) return false;
    released = std::move(it->second.object);
    t.objects.erase(it);
    return true;
}

}  // namespace platform::sync
