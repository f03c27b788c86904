#pragma once

// Runs a test on a faster platform clock and puts the old scale back.
#include "platform/windows.h"

namespace j82test {

class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double scale) : m_saved(platform::TimeScale()) { platform::SetTimeScale(scale); }
    ~ScopedTimeScale() { platform::SetTimeScale(m_saved); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

private:
    double m_saved;
};

}  // namespace j82test
