#pragma once

// The process's button latch (16 entries: 0 no press, 1 short, 2 long) and
// the event function byte beside it, in the process's session state. Every
// operation here takes the button critical section for its own short span.
#include <cstdint>
#include <string>

#include "driver/panel/device_event_record.h"

inline constexpr std::uint8_t kButtonShortPress = 1;
inline constexpr std::uint8_t kButtonLongPress = 2;
inline constexpr unsigned kLatchedButtons = 16;

// A device event replaces what the latch held: the whole latch is cleared,
// the event function kept, and, when the record carries presses, each of its
// button numbers below 16 is latched as a short or long press.
void LatchDeviceEvent(const DeviceEventRecord& record);

// The entry of one button (below 16), cleared as it is handed out.
std::uint8_t TakeLatchedButton(unsigned button);

// Takes the lowest-numbered entry holding a press of this kind; false when
// none does.
bool TakeFirstLatchedPress(std::uint8_t kind);

// The Buttons document of every latched press, in ascending button order;
// each reported entry is cleared.
std::u16string TakeButtonsDocument(bool flatbedSource);
