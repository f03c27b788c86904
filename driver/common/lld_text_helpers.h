#pragma once

// Small texts of the driver library: byte lists for the command layer's log
// lines, and the test for a North American system.
#include <string>

#include "platform/windows.h"

// At most the first 10 bytes as "0x%02X," each, the last one taken without
// the comma, followed by " (...)" when there are more; empty for none.
std::u16string FormatByteList(const BYTE* data, size_t length);

// True for Canada (39), Mexico (166) and the United States (244); a failed
// query counts as the United States.
bool IsNorthAmericanLocale();
