#pragma once

// The event log. Sources report entries that are kept in the system root
// (eventlog.db) in the order reported; ReadEventLog hands them to tests and
// tools.
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/security/security_ids.h"

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

extern "C" {
// The local computer only (server null or empty); the source name is kept
// as written.
J82_PLATFORM_API HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName);
J82_PLATFORM_API BOOL DeregisterEventSource(HANDLE eventLog);
// The user SID is not kept.
J82_PLATFORM_API BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid,
                                   WORD stringCount, DWORD dataSize, LPCWSTR* strings, LPVOID rawData);
}

namespace platform {

struct EventLogEntry {
    std::u16string source;
    WORD type = 0;
    WORD category = 0;
    DWORD eventId = 0;
    std::vector<std::u16string> strings;
    std::vector<BYTE> data;
    DWORD processId = 0;
};

// Every entry of the system root's log, oldest first.
J82_PLATFORM_API std::vector<EventLogEntry> ReadEventLog();

}  // namespace platform
