#include "support/logging/log_interface.h"

#include <cstdarg>
#include <map>
#include <string>

#include "platform/base/mutex.h"
#include "platform/base/process_slots.h"
#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "platform/files/modules.h"

namespace {

// Process-wide state of the module's back ends. Deliberately never
// destroyed: logging objects may still read level words during static
// destruction. It is kept in a process slot of this module's path, so a
// module loaded again takes up its earlier table (emptied, as a fresh load
// starts with no categories) instead of making one per load.
struct CategoryTable {
    // Guards the module's categories and their level words; held only to look one up or add it.
    platform::Mutex lock;
    std::map<std::u16string, LogLevelWord> levels J82_GUARDED_BY(lock);
    std::vector<std::u16string> known J82_GUARDED_BY(lock);
};

std::string ModuleKey()
{
    WCHAR path[1024] = {};
    const DWORD length = GetModuleFileNameW(ThisModuleHandle(), path, 1024);
    return "support.logging.categories@" + platform::Utf16ToUtf8(std::u16string(path, length < 1024 ? length : 0));
}

CategoryTable& Table()
{
    static CategoryTable* const table = [] {
        auto* slot = static_cast<CategoryTable*>(
            platform::ProcessSlot(ModuleKey(), []() -> void* { return new CategoryTable(); }));
        platform::MutexLock guard(slot->lock);
        slot->levels.clear();
        slot->known.clear();
        return slot;
    }();
    return *table;
}

std::atomic<LONG> g_liveInstances{0};

}  // namespace

CLogInterface::CLogInterface() { g_liveInstances.fetch_add(1); }

CLogInterface::~CLogInterface() { g_liveInstances.fetch_sub(1); }

LONG CLogInterface::LiveInstanceCount() { return g_liveInstances.load(); }

LogLevelWord* CLogInterface::GetLevel(std::u16string category) { return LookupCategoryLevel(category); }

LogLevelWord* CLogInterface::LookupCategoryLevel(const std::u16string& category)
{
    CategoryTable& t = Table();
    platform::MutexLock guard(t.lock);
    auto it = t.levels.find(category);
    if (it == t.levels.end()) {
        it = t.levels.emplace(std::piecewise_construct, std::forward_as_tuple(category), std::forward_as_tuple(0u))
                 .first;
        t.known.push_back(category);
    }
    return &it->second;
}

std::vector<std::u16string> CLogInterface::GetKnownCategories()
{
    CategoryTable& t = Table();
    platform::MutexLock guard(t.lock);
    return t.known;
}

std::u16string CLogInterface::GetTimestamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return platform::FormatWide(platform::FormatLocale::C, u"%04d-%02d-%02d %02d:%02d:%02d:%03d", now.wYear, now.wMonth,
                                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

std::u16string CLogInterface::FormatText(const WCHAR* format, ...)
{
    std::u16string text;
    va_list ap;
    va_start(ap, format);
    try {
        if (!platform::FormatWideV(platform::FormatLocale::Current, format, ap, text)) text.clear();
    } catch (...) {
        text.clear();
    }
    va_end(ap);
    return text;
}

CLogInterfacePtr::~CLogInterfacePtr() { delete m_backEnd.exchange(nullptr); }

CLogInterfacePtr* GetLogObjectHolder()
{
    static CLogInterfacePtr holder;
    return &holder;
}
