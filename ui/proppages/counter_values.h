#pragma once

// The scanner's usage counters as the pages read them, in 64 bits: a text
// that is no number reads as 0. The information document writes each of
// the scanner's own 32-bit counters as a signed decimal number, so for
// those a text from -2147483648 to -1 is the counter from 2147483648 up;
// the count since the last cleaning is a difference the driver computes and
// is taken as it is, negative or huge.
#include <QString>

qint64 CounterValue(const QString& text);
qint64 ScannerCounterValue(const QString& text);
