#pragma once

// The logging back end of a module: the abstract CLogInterface, the module's
// holder through which every logging class reaches the live back end, and
// the process-wide map from logging category to level word.
//
// Level words are atomics that stay at one address for the life of the
// process; logging objects keep pointers to them and read them without a
// lock. The map's lock lives for the whole process.
#include <atomic>
#include <string>
#include <vector>

#include "platform/windows.h"

enum LogEntryClass : DWORD {
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFO = 4,
};

using LogLevelWord = std::atomic<DWORD>;

class CLogInterface {
public:
    CLogInterface();
    virtual ~CLogInterface();

    // Sends one entry. The caller has already tested the level.
    virtual void EmitEntry(LogEntryClass level, DWORD processId, DWORD threadId, std::u16string timestamp,
                           std::u16string category, std::u16string text) = 0;
    // The level word of a category; the base looks it up in the map.
    virtual LogLevelWord* GetLevel(std::u16string category);

    // Finds the category's word, adding it with level 0 when it is new.
    static LogLevelWord* LookupCategoryLevel(const std::u16string& category);
    // The categories in the order they were first added.
    static std::vector<std::u16string> GetKnownCategories();
    // Constructed back ends of any kind that are alive now.
    static LONG LiveInstanceCount();

    // Local time as "YYYY-MM-DD hh:mm:ss:mmm".
    std::u16string GetTimestamp();
    // printf-style text under the current locale; empty when it cannot be made.
    std::u16string FormatText(const WCHAR* format, ...);

    CLogInterface(const CLogInterface&) = delete;
    CLogInterface& operator=(const CLogInterface&) = delete;
};

// The module's holder: owns the back end it holds (null: logging off).
class CLogInterfacePtr {
public:
    CLogInterfacePtr() = default;
    ~CLogInterfacePtr();

    CLogInterface* Get() const { return m_backEnd.load(std::memory_order_acquire); }
    // Publishes a back end; the previous one is handed back to the caller.
    CLogInterface* Exchange(CLogInterface* backEnd) { return m_backEnd.exchange(backEnd, std::memory_order_acq_rel); }

    CLogInterfacePtr(const CLogInterfacePtr&) = delete;
    CLogInterfacePtr& operator=(const CLogInterfacePtr&) = delete;

private:
    std::atomic<CLogInterface*> m_backEnd{nullptr};
};

CLogInterfacePtr* GetLogObjectHolder();
