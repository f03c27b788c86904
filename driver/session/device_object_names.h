#pragma once

// The names of the session's named kernel objects, built from the device's
// interface path and friendly name.
#include <string>

// The device path's instance part: the text after the first "#" that follows
// "pid_" (found in any case: the path may come upper-cased) up to the next
// "#" or the end; empty when the path has no "pid_" or no "#" after it.
std::u16string DeviceInstancePart(const std::u16string& devicePath);

// The per-device semaphore: prefix + instance part.
std::u16string DeviceSemaphoreName(const std::u16string& prefix, const std::u16string& devicePath);

// The older driver generation's access event: prefix + the letters and
// digits of the path (no namespace prefix).
std::u16string OldDriverEventName(const std::u16string& prefix, const std::u16string& devicePath);

// The wake-up event: the given text (the semaphore prefix +
// "WakeupTransaction") + the friendly name with its first "#" removed.
std::u16string WakeupEventName(const std::u16string& text, const std::u16string& friendlyName);

// "Global\" + the letters and digits of the path + "_ButtonThreadEvent".
std::u16string ButtonThreadEventName(const std::u16string& devicePath);
