/*
 * Stores call lines, scripted results and object names for the recording wrappers, with one lock
 * over all of them. The wrappers ask Scripted first and Add the finished line last. Clear and
 * ClearScripts leave the numbering alone, so names stay unique for the log's life.
 */
#include "tests/fakes/recording_rasterbuffers/call_log.h"
#include "platform/base/mutex.h"

namespace recording_rasterbuffers {

void CallLog::Add(const std::string& call)
{
    platform::MutexLock guard(m_lock);
    m_calls.push_back(call);
}

std::vector<std::string> CallLog::Calls() const
{
    platform::MutexLock guard(m_lock);
    return m_calls;
}

std::vector<std::string> CallLog::CallsOf(const std::string& prefix) const
{
    platform::MutexLock guard(m_lock);
    std::vector<std::string> found;
    // Matches at position 0 only. "VBuffer#1" also finds "VBuffer#10", so end the prefix with the
    // dot.
    for (const std::string& call : m_calls)
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
}

void CallLog::Clear()
{
    platform::MutexLock guard(m_lock);
    m_calls.clear();
}

void CallLog::Script(const std::string& classAndMethod, HRESULT result)
{
    platform::MutexLock guard(m_lock);
    m_scripts[classAndMethod] = result;
}

void CallLog::ClearScripts()
{
    platform::MutexLock guard(m_lock);
    m_scripts.clear();
}

std::optional<HRESULT> CallLog::Scripted(const std::string& classAndMethod) const
{
    platform::MutexLock guard(m_lock);
    auto it = m_scripts.find(classAndMethod);
    if (it == m_scripts.end()) return std::nullopt;
    return it->second;
}

std::string CallLog::NewName(const std::string& kind)
{
    platform::MutexLock guard(m_lock);
    // A kind not seen before starts at 0, so its first name ends in #1.
    return kind + "#" + std::to_string(++m_counts[kind]);
}

std::string CallLog::NamePart(const void* pointer)
{
    platform::MutexLock guard(m_lock);
    std::string name = "part#" + std::to_string(++m_partCount);
    // An address mapped again takes the newest name; names are kept after release.
    m_parts[pointer] = name;
    return name;
}

std::string CallLog::PartName(const void* pointer) const
{
    if (pointer == nullptr) return "null";
    platform::MutexLock guard(m_lock);
    auto it = m_parts.find(pointer);
    return it != m_parts.end() ? it->second : "unknown";
}

}  // namespace recording_rasterbuffers
