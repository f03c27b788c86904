#include "support/logging/log_interface.h"

#include <cstdarg>
#include <map>
#include <mutex>

namespace {

// Process-wide state of the module's back ends. Deliberately never
// destroyed: logging objects may still read level words during static
// destruction.
struct CategoryTable {
    std::mutex lock;
    std::map<std::u16string, LogLevelWord> levels;
    std::vector<std::u16string> known;
};

CategoryTable& Table()
{
    static auto* table = new CategoryTable();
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
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.levels.find(category);
    if (it == t.levels.end()) {
        it = t.levels.emplace(std::piecewise_construct, std::forward_as_tuple(category), std::forward_as_tuple(0u)).first;
        t.known.push_back(category);
    }
    return &it->second;
}

std::vector<std::u16string> CLogInterface::GetKnownCategories()
{
    CategoryTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.known;
}

std::u16string CLogInterface::GetTimestamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return platform::FormatWide(platform::FormatLocale::C, u"%04d-%02d-%02d %02d:%02d:%02d:%03d", now.wYear,
                                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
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
