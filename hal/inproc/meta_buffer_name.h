#pragma once

// The name of an in-process HAL object's meta buffer: its own, never the
// name of another object's buffer in this or any other process, since the
// service writes each read's metadata into the buffer of the name it is
// given.
#include <string>

std::u16string NewMetaBufferName();
