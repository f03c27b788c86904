#pragma once

// Entry points of the platform library, the stand-in for the Windows system
// libraries: one shared copy per process, as kernel32 and ole32 are.
#define J82_PLATFORM_API __attribute__((visibility("default")))
