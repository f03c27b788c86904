#pragma once

// The scanner's usage counters as the pages read them, in 64 bits: a text
// that is no number reads as 0. The information document writes each
// counter, the count since the last cleaning (a difference the driver
// computes) too, as a signed 32-bit decimal number, and the page shows it
// unsigned: a text from -2147483648 to -1 is the 32-bit value from
// 2147483648 up.
#include <QString>

qint64 CounterValue(const QString& text);
qint64 UnsignedCounterValue(const QString& text);
