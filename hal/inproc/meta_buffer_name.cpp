/*
 * Builds a name from the process id, a random number drawn once per process and a counter, so that
 * simultaneous calls get different names.
 */
#include "hal/inproc/meta_buffer_name.h"

#include <atomic>
#include <random>

#include "platform/base/process_info.h"
#include "platform/base/wide_string.h"

std::u16string NewMetaBufferName()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    // The Global prefix puts the name in the namespace shared by all sessions. The counter starts
    // at 0, so the first name ends in _1.
    const std::string text = "Global\\J82Meta_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(salt) +
                             "_" + std::to_string(counter.fetch_add(1) + 1);
    return platform::Widen(text);
}
