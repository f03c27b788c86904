#pragma once

// The peak memory and the processor time of the benchmark's processes at
// the end of a run, read from /proc: this program, the simulator's process
// and each J82HQ serving this system root (started by COM, so found by its
// name and its J82_SYSROOT).
#include <sys/types.h>

namespace j82bench {

// Notes each process's peak resident memory (VmHWM) and user plus system
// processor seconds so far: after each case, while its J82HQ still serves.
void NoteProcessPeaks(pid_t simulator);
// Notes them once more and prints a line for each process noted.
void PrintProcessPeaks(pid_t simulator);

}  // namespace j82bench
