#include "platform/base/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/wide_string.h"

namespace {

constexpr size_t kMaxKept = 1 << 20;

std::mutex g_mutex;
std::u16string g_buffer;

void Append(std::u16string_view text)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_buffer.size() + text.size() > kMaxKept) g_buffer.clear();
        g_buffer.append(text);
    }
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
    std::lock_guard<std::mutex> lock(g_mutex);
    std::u16string out;
    out.swap(g_buffer);
    return out;
}

}  // namespace platform
