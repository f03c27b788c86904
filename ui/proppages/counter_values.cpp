/*
 * Reads counter texts first as signed numbers, then as unsigned ones.
 */
#include "ui/proppages/counter_values.h"

qint64 CounterValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

qint64 UnsignedCounterValue(const QString& text)
{
    constexpr qint64 kWrap = qint64{1} << 32;
    const qint64 value = CounterValue(text);
    // So -1 becomes 4294967295; values below -2147483648 stay negative.
    return value < 0 && value >= -(kWrap / 2) ? value + kWrap : value;
}
