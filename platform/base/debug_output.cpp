/*
 * Collects debug texts, narrow ones converted to UTF-16, in one mutex-guarded buffer until
 * TakeDebugOutput empties it.
 */
#include "platform/base/debug_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"

namespace {

constexpr size_t kMaxKept = 1 << 20;

// Guards the kept debug output; held only to append to it or copy it.
platform::Mutex g_mutex;
std::u16string g_buffer J82_GUARDED_BY(g_mutex);

void Append(std::u16string_view text)
{
    {
        platform::MutexLock lock(g_mutex);
        // Overflow drops all the older text, not just the excess; a single text longer than
        // kMaxKept is still stored whole.
        if (g_buffer.size() + text.size() > kMaxKept) g_buffer.clear();
        g_buffer.append(text);
    }
    // Runs after the lock is released, so slow stderr output does not hold up other writers.
    if (std::getenv("J82_DEBUG_STDERR") != nullptr) {
        std::fputs(platform::Utf16ToUtf8(text).c_str(), stderr);
    }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text)
{
    if (text != nullptr) Append(std::u16string_view(text, platform::WideLength(text)));
}

void OutputDebugStringA(LPCSTR text)
{
    if (text != nullptr) Append(platform::Utf8ToUtf16(text));
}

namespace platform {

std::u16string TakeDebugOutput()
{
    platform::MutexLock lock(g_mutex);
    std::u16string out;
    out.swap(g_buffer);
    return out;
}

}  // namespace platform
