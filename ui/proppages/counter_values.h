#pragma once

// The scanner's usage counters as the pages read them: the information
// document writes each 32-bit counter as a signed decimal number, so a text
// from -2147483648 to -1 is the counter from 2147483648 up; any other number
// is taken as it is, in 64 bits. A text that is no number reads as 0.
#include <QString>

qint64 CounterValue(const QString& text);
