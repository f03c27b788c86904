#pragma once

// Internal: each thread's own wake-up descriptor (an eventfd), which a
// thread that reads device completions while it waits polls beside the
// device's socket, so that whatever else ends its wait can wake it.
namespace platform::sync {

// The calling thread's descriptor, made on first use and closed when the
// thread ends; -1 when none could be made.
int ThreadWakeFd();
// Safe from any thread, any number of times before the wake is taken.
void SignalWakeFd(int fd);
// Takes every signal given so far.
void DrainWakeFd(int fd);

}  // namespace platform::sync
