#pragma once

// Opening and creating the session's named kernel objects, every one with a
// null access list and inheritable (the HAL service, its clients and older
// drivers of any account share them).
//
// When an object exists but was made so that this process may not have
// every right (ERROR_ACCESS_DENIED), it is opened with just the rights the
// session uses on it: waiting and setting (events) or waiting and releasing
// (the semaphore).
#include <string>

#include "platform/windows.h"

// Open with every right; missing (2 or 3): create with count 1, maximum 1;
// creating denied: open with wait and release rights. Null when none.
HANDLE OpenOrCreateDeviceSemaphore(const std::u16string& name);

// Create an auto-reset event with the given initial state (an existing one
// is opened); creating denied: open with wait and set rights.
HANDLE CreateOrOpenSessionEvent(const std::u16string& name, bool initiallySignalled);

// Open an auto-reset event with every right; missing: create it clear;
// creating denied: open with wait and set rights.
HANDLE OpenOrCreateSessionEvent(const std::u16string& name);
